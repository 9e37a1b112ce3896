// The multi-strings that Windows hands the program: the input is the data as the
// registry returns it (UTF-16LE, any length, odd ones too) and is split every way
// the program splits such data. Nothing may be read beyond the size given
// (AddressSanitizer: the input is a heap block of exactly its size); joined again,
// the pieces split into the same pieces; the identifiers are those of the bytes
// returned, upper-cased; the rename filter keeps every pair that is not ours, in
// order, and what it writes back reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Utility/MultiString.h"
#include "fuzz_text.h"

namespace {

using Pieces = std::vector<std::wstring>;

void Check(bool ok) {
    if (!ok) abort();
}

Pieces SplitListOf(const std::wstring& block) {
    const std::string bytes = fuzz::ToUtf16le(block);
    return multistring::SplitList(bytes.data(), bytes.size());
}

// The units of the input, each string without its zero: what every piece must be made of.
bool IsPieceOf(const std::wstring& piece) {
    for (wchar_t c : piece)
        if (c == L'\0' || static_cast<uint32_t>(c) > 0xFFFF) return false;
    return true;
}

void CheckList(const uint8_t* data, size_t size) {
    const Pieces list = multistring::SplitList(data, size);
    size_t units = 0;
    for (const std::wstring& s : list) {
        Check(!s.empty() && IsPieceOf(s));
        units += s.size() + 1;
    }
    Check(units <= size / 2 + 1);  // the last string may end with the data instead of a zero
    Check(SplitListOf(multistring::Join(list)) == list);

    // The same into strings that keep their storage: more of them than needed at first.
    Pieces reused(list.size() + 2, std::wstring(40, L'x'));
    const size_t n = multistring::SplitListInto(data, size, reused);
    Check(n == list.size() && Pieces(reused.begin(), reused.begin() + static_cast<ptrdiff_t>(n)) == list);
}

void CheckAll(const uint8_t* data, size_t size) {
    const Pieces all = multistring::SplitAll(data, size);
    size_t units = 0;
    for (const std::wstring& s : all) {
        Check(IsPieceOf(s));
        units += s.size() + 1;
    }
    Check(units <= size / 2 + 1);
    // The list is where every string begins.
    const Pieces list = multistring::SplitList(data, size);
    Check(list.size() <= all.size() && std::equal(list.begin(), list.end(), all.begin()));
    if (list.size() < all.size()) Check(all[list.size()].empty());
    // Joined, the pieces come back with the closing empty string after them.
    Pieces again = all;
    again.emplace_back();
    const std::string bytes = fuzz::ToUtf16le(multistring::Join(all));
    Check(multistring::SplitAll(bytes.data(), bytes.size()) == again);
}

void CheckCompatibleIds(const uint8_t* data, size_t size) {
    // Of a buffer of the input's size, a read that returned fewer bytes, all of them, or more.
    for (size_t returned : {size / 2 + 1, size, size + 7}) {
        Pieces ids;
        const size_t n = multistring::CompatibleIds(data, size, returned, ids);
        const Pieces list = multistring::SplitList(data, returned < size ? returned : size);
        Check(n == list.size() && ids.size() >= n);
        for (size_t i = 0; i < n; ++i) {
            Check(ids[i].size() == list[i].size());
            for (size_t k = 0; k < list[i].size(); ++k) {
                const wchar_t c = list[i][k];
                Check(ids[i][k] == (c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c));
            }
        }
    }
}

void CheckRenames(const uint8_t* data, size_t size) {
    const Pieces entries = multistring::RenameEntries(data, size);
    // Ours here: a file to be deleted whose name has an odd length.
    auto ours = [](const std::wstring& file, const std::wstring& newName) {
        return newName.empty() && file.size() % 2 == 1;
    };
    bool changed = true;
    const Pieces kept = multistring::KeepRenames(entries, ours, changed);
    Pieces expected;
    bool anyOurs = false;
    for (size_t i = 0; i + 1 < entries.size(); i += 2) {
        if (ours(entries[i], entries[i + 1])) {
            anyOurs = true;
        } else {
            expected.push_back(entries[i]);
            expected.push_back(entries[i + 1]);
        }
    }
    Check(kept == expected && changed == anyOurs);
    // What is written back reads back as the pairs kept.
    const std::string bytes = fuzz::ToUtf16le(multistring::Join(kept));
    Check(multistring::RenameEntries(bytes.data(), bytes.size()) == kept);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckList(data, size);
    CheckAll(data, size);
    CheckCompatibleIds(data, size);
    CheckRenames(data, size);
    return 0;
}
