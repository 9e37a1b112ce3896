#include "Utility/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace tarn {

void AssertionFailed(const char* expression, const char* module, int line) noexcept {
    // The run time's own assertion report: expression, file and line on the error stream.
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, module, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace tarn
