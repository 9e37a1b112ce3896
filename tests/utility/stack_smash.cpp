// A program built as the product is (vw_settings): with "guard" it prints its
// stack guard; with a text it copies the text into a 16-byte buffer on its stack
// without a bound, as a faulty parser would, and prints it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" uintptr_t __stack_chk_guard;

namespace {

__attribute__((noinline)) void CopyUnbounded(const char* text) {
    char buffer[16];
    std::memcpy(buffer, text, std::strlen(text) + 1);
    std::puts(buffer);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    if (std::strcmp(argv[1], "guard") == 0) {
        std::printf("%llx\n", static_cast<unsigned long long>(__stack_chk_guard));
        return 0;
    }
    CopyUnbounded(argv[1]);
    return 0;
}
