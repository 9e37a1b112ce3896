// A whole PE file, laid out as the loader lays it out at bases other than its
// preferred one, into a buffer of exactly the image's size, with other values in
// the slots the loader fills, the file's own bytes in the tails past the sections
// (as Wine maps them) and the preferred base left in the headers (as Wine leaves
// it): the comparison must take that image for the file, must refuse it once one
// byte outside those places changes, and must never read or write outside the
// file or the image. What cannot be laid out at a base is never taken for an
// image of the file at that base.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "system/PeImage.h"

namespace {

// Larger images only make the runs slower: the code paths are the same.
constexpr uint32_t kMaxImage = 8u << 20;

template <typename R>
const R* Holding(const std::vector<R>& ranges, uint64_t at) {
    for (const R& r : ranges)
        if (at >= r.begin && at < r.end) return &r;
    return nullptr;
}

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Where the file holds the image's bytes [at, at + length), if in one section's
// data and nowhere else that a loader maps (the file's headers were read by
// pe::ReadHeaders, so they are whole).
bool OnlyFileOffsetOf(const uint8_t* file, uint64_t at, uint64_t length, uint64_t* offset) {
    const uint32_t nt = Get32(file + 0x3C);
    const uint32_t count = file[nt + 6] | file[nt + 7] << 8, optSize = file[nt + 20] | file[nt + 21] << 8;
    bool found = false;
    for (uint32_t i = 0; i < count && !found; ++i) {
        const uint8_t* s = file + nt + 24 + optSize + 40 * i;
        const uint64_t address = Get32(s + 12), raw = Get32(s + 16), pointer = Get32(s + 20);
        const uint64_t data = std::min<uint64_t>(raw, Get32(s + 8) ? Get32(s + 8) : raw);
        if (at >= address && at + length <= address + data) {
            *offset = pointer + (at - address);
            found = true;
        }
    }
    if (!found || *offset < Get32(file + nt + 24 + 60)) return false;  // in the headers too
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* s = file + nt + 24 + optSize + 40 * i;
        const uint64_t pointer = Get32(s + 20), raw = Get32(s + 16), end = pointer + ((raw + 511) & ~511ull);
        const bool same = at >= Get32(s + 12) && at < Get32(s + 12) + uint64_t{Get32(s + 8)};
        if (raw && !same && *offset < end && pointer < *offset + length) return false;
    }
    return true;
}

uint32_t Hash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

void Check(const uint8_t* file, size_t size, const pe::Headers& headers, uint64_t base, const pe::Image* atPreferred) {
    pe::Image image;
    if (!pe::LayOut(file, size, base, &image)) {
        if (atPreferred &&
            pe::Compare(file, size, atPreferred->bytes.data(), atPreferred->bytes.size(), base) == pe::Verdict::Same)
            abort();
        return;
    }
    const size_t n = image.bytes.size();
    if (n != headers.sizeOfImage) abort();
    uint64_t last = 0;
    for (const pe::Range& w : image.loaderWrites) {
        // Ascending, disjoint, in the sections, never in the headers.
        if (w.begin < headers.firstSection || w.begin <= last || w.end <= w.begin || w.end > n) abort();
        last = w.end;
    }
    // Exactly the image's size, so that the sanitizer sees any access outside it.
    std::unique_ptr<uint8_t[]> view(new uint8_t[n]);
    std::memcpy(view.get(), image.bytes.data(), n);
    uint8_t fill = 0xA5;
    for (const pe::Range& w : image.loaderWrites)
        for (uint64_t at = w.begin; at < w.end; ++at) view[at] = fill++;
    if (pe::Compare(file, size, view.get(), n, base) != pe::Verdict::Same) abort();
    // Wine's way: the file's bytes in the tails, the file's ImageBase in the headers.
    const uint32_t h = Hash(file, size);
    for (const pe::Tail& t : image.tails)
        for (uint64_t at = t.begin; at < t.end && t.fileOffset + (at - t.begin) < size; ++at)
            if ((at ^ h) & 1) view[at] = file[t.fileOffset + (at - t.begin)];
    std::memcpy(view.get() + image.imageBaseAt, file + image.imageBaseAt, image.imageBaseWidth);
    if (pe::Compare(file, size, view.get(), n, base) != pe::Verdict::Same) abort();
    // What the file holds under the loader's writes does not count, not even for
    // where the loader writes (it reads nothing from under its writes).
    for (size_t i = 0; i < image.loaderWrites.size() && i < 4; ++i) {
        const pe::Range& w = image.loaderWrites[i];
        uint64_t offset = 0;
        if (!OnlyFileOffsetOf(file, w.begin, w.end - w.begin, &offset)) continue;
        std::unique_ptr<uint8_t[]> other(new uint8_t[size]);
        std::memcpy(other.get(), file, size);
        std::memset(other.get() + offset, 0, w.end - w.begin);
        if (pe::Compare(other.get(), size, view.get(), n, base) != pe::Verdict::Same) abort();
    }
    // One byte changed to what no loader leaves there.
    const uint64_t changes[] = {0, 2, headers.firstSection, h % n, (h >> 8) % n};
    for (uint64_t at : changes) {
        if (at >= n || Holding(image.loaderWrites, at) ||
            (at >= image.imageBaseAt && at < image.imageBaseAt + image.imageBaseWidth))
            continue;
        const uint8_t was = view[at];
        if (const pe::Tail* t = Holding(image.tails, at)) {
            const uint64_t from = t->fileOffset + (at - t->begin);
            const uint8_t mapped = from < size ? file[from] : 0;
            view[at] = mapped == 1 ? 2 : 1;
        } else {
            view[at] ^= 0x01;
        }
        if (pe::Compare(file, size, view.get(), n, base) == pe::Verdict::Same) abort();
        view[at] = was;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pe::Headers headers;
    if (!pe::ReadHeaders(data, size, &headers)) {
        pe::Image image;
        if (pe::LayOut(data, size, 0x10000, &image)) abort();
        return 0;
    }
    if (headers.sizeOfImage > kMaxImage) return 0;
    const uint64_t preferred = headers.preferredBase;
    pe::Image atPreferred;
    const bool laidOut = pe::LayOut(data, size, preferred, &atPreferred);
    if (laidOut) Check(data, size, headers, preferred, nullptr);
    // 64 KiB above (below, for an x86 image at the top of its 4 GiB), and a base
    // whose high half differs: 64-bit addresses on x64, the upper 2 GiB on x86.
    uint64_t near = preferred + 0x10000;
    if (headers.format == pe::Format::Pe32 && near + headers.sizeOfImage > 0x100000000ull)
        near = preferred >= 0x10000 ? preferred - 0x10000 : 0x10000;
    const uint64_t far =
        headers.format == pe::Format::Pe32Plus ? preferred + 0x100000000ull : (preferred ^ 0x80000000u) & ~0xFFFFull;
    for (uint64_t base : {near, far})
        if (base != preferred) Check(data, size, headers, base, laidOut ? &atPreferred : nullptr);
    return 0;
}
