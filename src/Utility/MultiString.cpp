#include "Utility/MultiString.h"

#include <cstdint>

namespace multistring {

namespace {

// The data as UTF-16LE units, read byte by byte within its size.
class Units {
public:
    Units(const void* data, size_t size) : m_bytes(static_cast<const uint8_t*>(data)), m_count(size / 2) {}
    size_t Count() const { return m_count; }
    wchar_t operator[](size_t i) const {
        return static_cast<wchar_t>(m_bytes[2 * i] | static_cast<unsigned>(m_bytes[2 * i + 1]) << 8);
    }
    // The units from `at` up to the next zero unit or the end.
    size_t LengthAt(size_t at) const {
        size_t n = 0;
        while (at + n < m_count && (*this)[at + n] != L'\0') ++n;
        return n;
    }
    void Assign(std::wstring& s, size_t at, size_t length) const {
        s.resize(length);
        for (size_t i = 0; i < length; ++i) s[i] = (*this)[at + i];
    }

private:
    const uint8_t* m_bytes;
    size_t m_count;
};

}  // namespace

size_t SplitListInto(const void* data, size_t size, std::vector<std::wstring>& pieces) {
    const Units units(data, size);
    size_t count = 0;
    for (size_t at = 0; at < units.Count() && units[at] != L'\0';) {
        const size_t length = units.LengthAt(at);
        if (count == pieces.size()) pieces.emplace_back();
        units.Assign(pieces[count++], at, length);
        at += length + 1;
    }
    return count;
}

std::vector<std::wstring> SplitList(const void* data, size_t size) {
    std::vector<std::wstring> pieces;
    pieces.resize(SplitListInto(data, size, pieces));
    return pieces;
}

std::vector<std::wstring> SplitAll(const void* data, size_t size) {
    const Units units(data, size);
    std::vector<std::wstring> pieces;
    for (size_t at = 0; at < units.Count();) {
        const size_t length = units.LengthAt(at);
        pieces.emplace_back();
        units.Assign(pieces.back(), at, length);
        at += length + 1;
    }
    return pieces;
}

std::wstring Join(const std::vector<std::wstring>& pieces) {
    std::wstring block;
    for (const std::wstring& s : pieces) {
        block += s;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

size_t CompatibleIds(const void* buffer, size_t capacity, size_t returned, std::vector<std::wstring>& ids) {
    const size_t count = SplitListInto(buffer, returned < capacity ? returned : capacity, ids);
    for (size_t n = 0; n < count; ++n)
        for (wchar_t& c : ids[n])
            if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return count;
}

std::vector<std::wstring> RenameEntries(const void* data, size_t size) {
    std::vector<std::wstring> entries = SplitAll(data, size);
    if (!entries.empty() && entries.back().empty() && entries.size() % 2 == 1) entries.pop_back();
    return entries;
}

std::vector<std::wstring> KeepRenames(const std::vector<std::wstring>& entries, const IsOurRename& ours,
                                      bool& changed) {
    std::vector<std::wstring> kept;
    changed = false;
    for (size_t i = 0; i + 1 < entries.size(); i += 2) {
        if (ours(entries[i], entries[i + 1])) {
            changed = true;
            continue;
        }
        kept.push_back(entries[i]);
        kept.push_back(entries[i + 1]);
    }
    return kept;
}

}  // namespace multistring
