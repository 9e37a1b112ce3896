// Lists of strings as Windows returns them (a REG_MULTI_SZ value, a device's
// compatible identifiers, the roots of the logical drives): UTF-16LE units, each
// string closed by a zero unit, the list by an empty string. The data is read as
// bytes, only the `size` bytes given and nothing beyond: an odd last byte is no
// unit and is left out, and a last string that lacks its zero ends with the data.
// Nothing here calls Windows, so the very same code is also built natively for the
// fuzz targets; each unit becomes one wchar_t.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace multistring {

// The strings of the list, up to its closing empty string.
std::vector<std::wstring> SplitList(const void* data, size_t size);

// The same into `pieces`, whose strings keep their storage from one call to the
// next: the list is the first `n` of them (the result); `pieces` may hold more.
size_t SplitListInto(const void* data, size_t size, std::vector<std::wstring>& pieces);

// Every string within the data, empty ones included, also those that follow the
// list's closing empty string.
std::vector<std::wstring> SplitAll(const void* data, size_t size);

// The data of a list: each string followed by a zero unit, then the closing zero.
std::wstring Join(const std::vector<std::wstring>& pieces);

// A device's compatible identifiers, upper-cased (a to z only, as no identifier
// holds other letters), from a buffer of `capacity` bytes of which the property
// read reported `returned`: only those bytes count, never more than the buffer.
size_t CompatibleIds(const void* buffer, size_t capacity, size_t returned, std::vector<std::wstring>& ids);

// The strings of PendingFileRenameOperations: pairs of a file and its new name
// (an empty new name: the file is deleted). The list's closing empty string is
// dropped where it would be a file without its pair.
std::vector<std::wstring> RenameEntries(const void* data, size_t size);

// The pairs of `entries` that are not `ours`, in their order (a last string
// without its pair is dropped); `changed` tells whether any pair was ours.
using IsOurRename = std::function<bool(const std::wstring& file, const std::wstring& newName)>;
std::vector<std::wstring> KeepRenames(const std::vector<std::wstring>& entries, const IsOurRename& ours, bool& changed);

}  // namespace multistring
