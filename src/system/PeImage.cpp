#include "system/PeImage.h"

#include <algorithm>
#include <cstring>

namespace pe {

namespace {

constexpr uint16_t kMachineI386 = 0x014C, kMachineAmd64 = 0x8664;
constexpr uint16_t kMagicPe32 = 0x10B, kMagicPe32Plus = 0x20B;
constexpr uint16_t kRelocsStripped = 0x0001;
constexpr uint32_t kMaxSections = 96;  // what Windows loads
constexpr uint32_t kSectionHeaderSize = 40, kImportDescriptorSize = 20;
constexpr uint32_t kSector = 512;  // loaders read raw data in sectors
enum Directory : uint32_t { kImports = 1, kRelocations = 5, kTls = 9, kLoadConfig = 10 };
enum RelocationType : uint16_t { kAbsolute = 0, kHighLow = 3, kDir64 = 10 };

// Little-endian fields, whatever the host; the caller has checked that the bytes are there.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16; }
uint64_t Get64(const uint8_t* p) { return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32; }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool PowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }
uint64_t AlignUp(uint64_t v, uint32_t alignment) { return (v + alignment - 1) & ~static_cast<uint64_t>(alignment - 1); }

struct Section {
    uint32_t address, virtualSize, rawSize, rawPointer;
};

struct DataDirectory {
    uint32_t address = 0, size = 0;
};

// The headers, read and checked. Every bound below adds 32-bit values from the
// file in 64 bits, where no sum wraps.
struct Parsed {
    Headers headers;
    uint16_t characteristics = 0;
    uint32_t sizeOfHeaders = 0, sectionAlignment = 0;
    uint64_t imageBaseAt = 0;  // file offset of the ImageBase field
    uint32_t directoryCount = 0;
    uint64_t directoriesAt = 0;
    uint32_t sectionCount = 0;
    Section sections[kMaxSections];  // ascending, adjacent

    uint32_t Slot() const { return headers.format == Format::Pe32 ? 4 : 8; }
};

DataDirectory GetDirectory(const uint8_t* file, const Parsed& p, uint32_t index) {
    DataDirectory d;
    if (index < p.directoryCount) {
        d.address = Get32(file + p.directoriesAt + 8 * index);
        d.size = Get32(file + p.directoriesAt + 8 * index + 4);
    }
    return d;
}

// True when [at, at + length) lies in what one section declares (its first
// virtualSize bytes): where relocations may apply and where the loader reads and
// writes (the headers and the tails past a section's size are neither).
bool InContent(const Parsed& p, uint64_t at, uint64_t length) {
    if (at > UINT32_MAX || length > UINT32_MAX) return false;
    // The last section that starts at or below `at`.
    uint32_t lo = 0, hi = p.sectionCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (p.sections[mid].address <= at)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) return false;
    const Section& s = p.sections[lo - 1];
    return at + length <= uint64_t{s.address} + s.virtualSize;
}

// The format of an image or file whose first bytes are its headers, and where its optional header is.
bool ReadFormat(const uint8_t* bytes, size_t size, Format* format, uint64_t* optionalHeader) {
    if (size < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
    const uint64_t nt = Get32(bytes + 0x3C);
    if (nt + 24 + 2 > size || Get32(bytes + nt) != 0x00004550) return false;  // "PE\0\0"
    const uint16_t machine = Get16(bytes + nt + 4), magic = Get16(bytes + nt + 24);
    if (machine == kMachineI386 && magic == kMagicPe32)
        *format = Format::Pe32;
    else if (machine == kMachineAmd64 && magic == kMagicPe32Plus)
        *format = Format::Pe32Plus;
    else
        return false;
    *optionalHeader = nt + 24;
    return true;
}

bool Parse(const uint8_t* file, size_t size, Parsed* p) {
    uint64_t opt = 0;
    if (!ReadFormat(file, size, &p->headers.format, &opt)) return false;
    const uint64_t nt = opt - 24;
    p->sectionCount = Get16(file + nt + 6);
    const uint32_t optSize = Get16(file + nt + 20);
    p->characteristics = Get16(file + nt + 22);
    const bool pe32 = p->headers.format == Format::Pe32;
    const uint32_t fixed = pe32 ? 96 : 112;  // the optional header before its data directories
    if (optSize < fixed || opt + optSize > size) return false;
    p->imageBaseAt = opt + (pe32 ? 28 : 24);
    p->headers.preferredBase = pe32 ? Get32(file + p->imageBaseAt) : Get64(file + p->imageBaseAt);
    p->directoryCount = std::min<uint32_t>(Get32(file + opt + fixed - 4), 16);
    p->directoriesAt = opt + fixed;
    if (fixed + 8ull * p->directoryCount > optSize) return false;
    p->sectionAlignment = Get32(file + opt + 32);
    const uint32_t fileAlignment = Get32(file + opt + 36);
    p->headers.sizeOfImage = Get32(file + opt + 56);
    p->sizeOfHeaders = Get32(file + opt + 60);
    // Page-aligned images only (the loader maps smaller alignments another way).
    if (!PowerOfTwo(p->sectionAlignment) || p->sectionAlignment < 0x1000 || !PowerOfTwo(fileAlignment) ||
        fileAlignment < kSector || fileAlignment > 0x10000 || fileAlignment > p->sectionAlignment)
        return false;
    if (p->sectionCount == 0 || p->sectionCount > kMaxSections) return false;
    const uint64_t table = opt + optSize;
    if (table + uint64_t{kSectionHeaderSize} * p->sectionCount > p->sizeOfHeaders) return false;
    if (p->sizeOfHeaders % fileAlignment || p->sizeOfHeaders > size) return false;
    if (p->headers.sizeOfImage % p->sectionAlignment || p->headers.sizeOfImage > kMaxImageSize) return false;
    // Sections in order, each where the one before ends, the last where the image ends.
    uint64_t next = AlignUp(p->sizeOfHeaders, p->sectionAlignment);
    p->headers.firstSection = static_cast<uint32_t>(std::min<uint64_t>(next, UINT32_MAX));
    for (uint32_t i = 0; i < p->sectionCount; ++i) {
        const uint8_t* h = file + table + uint64_t{kSectionHeaderSize} * i;
        Section& s = p->sections[i];
        s.virtualSize = Get32(h + 8);
        s.address = Get32(h + 12);
        s.rawSize = Get32(h + 16);
        s.rawPointer = Get32(h + 20);
        if (!s.virtualSize) s.virtualSize = s.rawSize;  // as the loader takes it
        if (!s.virtualSize || s.address != next) return false;
        // Raw data where loaders agree on it: from a sector boundary, inside the
        // file, and (when the section is longer) ending on one, so that zero follows.
        if (s.rawSize && (!s.rawPointer || s.rawPointer % fileAlignment || uint64_t{s.rawPointer} + s.rawSize > size ||
                          (s.rawSize < s.virtualSize && s.rawSize % kSector)))
            return false;
        next += AlignUp(s.virtualSize, p->sectionAlignment);
    }
    return next == p->headers.sizeOfImage;
}

// The import slots, TLS index and security cookie, and what the loader reads to
// find and fill them: all in the sections' content, and no write over a read.
class LoaderWrites {
public:
    explicit LoaderWrites(const Parsed& p) : m_parsed(p), m_budget(p.headers.sizeOfImage) {}
    bool Write(uint64_t at, uint64_t length) {
        if (length) m_writes.push_back({at, at + length});
        return InContent(m_parsed, at, length);
    }
    bool Read(uint64_t at, uint64_t length) {
        if (length) m_reads.push_back({at, at + length});
        return InContent(m_parsed, at, length);
    }
    // Work on outside input stays proportional to the image: a genuine one has
    // each of its import entries and name bytes read once.
    bool Spend(uint64_t units) {
        if (units > m_budget) return false;
        m_budget -= units;
        return true;
    }
    // The writes, merged; false when one covers what the loader reads.
    bool Finish(std::vector<Range>* writes) {
        std::sort(m_writes.begin(), m_writes.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
        writes->clear();
        for (const Range& r : m_writes) {
            if (!writes->empty() && r.begin <= writes->back().end)
                writes->back().end = std::max(writes->back().end, r.end);
            else
                writes->push_back(r);
        }
        for (const Range& r : m_reads) {
            auto w = std::upper_bound(writes->begin(), writes->end(), r.begin,
                                      [](uint64_t at, const Range& w) { return at < w.end; });
            if (w != writes->end() && w->begin < r.end) return false;
        }
        return true;
    }

private:
    const Parsed& m_parsed;
    std::vector<Range> m_writes, m_reads;
    uint64_t m_budget;
};

// The base relocations, applied to the laid-out image as the loader applies them:
// each block read from the image as the blocks before it left it, and bounded as
// it is read.
bool Relocate(const uint8_t* file, const Parsed& p, uint64_t base, std::vector<uint8_t>& image, LoaderWrites& writes) {
    const uint64_t delta = base - p.headers.preferredBase;
    const DataDirectory dir = GetDirectory(file, p, kRelocations);
    if (!dir.size) return delta == 0;  // an image without relocations loads at its preferred base only
    if (delta && (p.characteristics & kRelocsStripped)) return false;
    if (!writes.Read(dir.address, dir.size)) return false;
    uint8_t* const img = image.data();
    for (uint64_t at = 0; at < dir.size;) {
        if (dir.size - at < 8) return false;
        const uint8_t* block = img + dir.address + at;
        const uint32_t page = Get32(block), blockSize = Get32(block + 4);
        // The block within the directory, and so within the image.
        if (blockSize < 8 || blockSize > dir.size - at) return false;
        for (uint32_t k = 0; k < (blockSize - 8) / 2; ++k) {
            const uint16_t entry = Get16(block + 8 + 2 * k);  // as earlier entries left it
            const uint16_t type = entry >> 12;
            if (type == kAbsolute) continue;
            const uint32_t width = type == kHighLow ? 4 : type == kDir64 ? 8 : 0;
            if (!width) return false;  // a kind this does not know
            const uint64_t target = uint64_t{page} + (entry & 0xFFF);
            if (!InContent(p, target, width)) return false;
            if (width == 4)
                Put32(img + target, Get32(img + target) + static_cast<uint32_t>(delta));
            else
                Put64(img + target, Get64(img + target) + delta);
        }
        at += blockSize;
    }
    return true;
}

// A NUL-terminated name at `at` in the image, read by the loader.
bool ReadName(const std::vector<uint8_t>& image, uint64_t at, LoaderWrites& writes) {
    if (at >= image.size()) return false;
    const void* nul = std::memchr(image.data() + at, 0, image.size() - at);
    if (!nul) return false;
    const uint64_t length = static_cast<const uint8_t*>(nul) - (image.data() + at) + 1;
    return writes.Spend(length) && writes.Read(at, length);
}

// The import address table slots: for each descriptor, one slot per entry of its
// lookup table, which the loader reads (with the names it points at) to fill them.
bool ImportSlots(const uint8_t* file, const Parsed& p, const std::vector<uint8_t>& image, LoaderWrites& writes) {
    const DataDirectory dir = GetDirectory(file, p, kImports);
    if (!dir.address) return true;
    const uint8_t* img = image.data();
    const uint64_t slot = p.Slot();
    const uint64_t ordinalFlag = slot == 4 ? 0x80000000ull : 0x8000000000000000ull;
    // The loader reads descriptors until one without a name or slots (not by the directory's size).
    for (uint64_t at = dir.address;; at += kImportDescriptorSize) {
        if (!writes.Spend(1) || !writes.Read(at, kImportDescriptorSize)) return false;
        const uint32_t lookup = Get32(img + at), name = Get32(img + at + 12), slots = Get32(img + at + 16);
        if (!name || !slots) return true;
        // Without a lookup table the loader reads the names from the very slots it overwrites.
        if (!lookup || !ReadName(image, name, writes)) return false;
        uint64_t count = 0;
        for (;; ++count) {
            const uint64_t entryAt = lookup + count * slot;
            if (!writes.Spend(1) || !InContent(p, entryAt, slot)) return false;
            const uint64_t entry = slot == 4 ? Get32(img + entryAt) : Get64(img + entryAt);
            if (!entry) break;
            if (entry & ordinalFlag) continue;
            if (entry > 0x7FFFFFFF) return false;  // the address of a hint and name has 31 bits
            if (!writes.Read(entry, 2) || !ReadName(image, entry + 2, writes)) return false;
        }
        if (!writes.Read(lookup, (count + 1) * slot) || !writes.Write(slots, count * slot)) return false;
    }
}

// A slot whose address (a VA, relocated) the image holds at `fieldAt`.
bool SlotAt(const Parsed& p, const std::vector<uint8_t>& image, uint64_t fieldAt, uint64_t base, uint32_t slotWidth,
            LoaderWrites& writes) {
    const uint32_t fieldWidth = p.Slot();
    if (!writes.Read(fieldAt, fieldWidth)) return false;
    const uint64_t va = fieldWidth == 4 ? Get32(image.data() + fieldAt) : Get64(image.data() + fieldAt);
    if (!va) return true;
    return va >= base && writes.Write(va - base, slotWidth);
}

// The TLS index slot (the loader stores the index it gave the image there).
bool TlsIndexSlot(const uint8_t* file, const Parsed& p, uint64_t base, const std::vector<uint8_t>& image,
                  LoaderWrites& writes) {
    const DataDirectory dir = GetDirectory(file, p, kTls);
    if (!dir.address) return true;
    const bool pe32 = p.headers.format == Format::Pe32;
    return writes.Read(dir.address, pe32 ? 24 : 40) &&
           SlotAt(p, image, uint64_t{dir.address} + (pe32 ? 8 : 16), base, 4, writes);
}

// The security cookie of the load configuration, which the loader may set.
bool CookieSlot(const uint8_t* file, const Parsed& p, uint64_t base, const std::vector<uint8_t>& image,
                LoaderWrites& writes) {
    const DataDirectory dir = GetDirectory(file, p, kLoadConfig);
    if (!dir.address) return true;
    const uint32_t slot = p.Slot(), cookieField = slot == 4 ? 0x3C : 0x58;
    if (!writes.Read(dir.address, 4)) return false;
    if (Get32(image.data() + dir.address) < cookieField + slot) return true;  // a configuration without one
    return SlotAt(p, image, uint64_t{dir.address} + cookieField, base, slot, writes);
}

}  // namespace

bool ReadHeaders(const uint8_t* file, size_t size, Headers* headers) {
    Parsed p;
    if (!Parse(file, size, &p)) return false;
    *headers = p.headers;
    return true;
}

bool LayOut(const uint8_t* file, size_t size, uint64_t base, Image* out) {
    Parsed p;
    if (!Parse(file, size, &p)) return false;
    const uint64_t imageSize = p.headers.sizeOfImage;
    // Where an image of this format can lie at all.
    const uint64_t top = p.headers.format == Format::Pe32 ? 0x100000000ull : UINT64_MAX;
    if (base > top - imageSize) return false;
    std::vector<uint8_t>& image = out->bytes;
    image.assign(imageSize, 0);
    out->tails.clear();
    std::memcpy(image.data(), file, p.sizeOfHeaders);  // a whole number of sectors: zero follows
    for (uint32_t i = 0; i < p.sectionCount; ++i) {
        const Section& s = p.sections[i];
        if (!s.rawSize) continue;  // uninitialised data: zero
        std::memcpy(image.data() + s.address, file + s.rawPointer, std::min(s.rawSize, s.virtualSize));
        // What a loader that maps whole sectors of raw data puts past the section's size.
        const uint64_t mapped = std::min(
            {AlignUp(s.rawSize, kSector), size - uint64_t{s.rawPointer}, AlignUp(s.virtualSize, p.sectionAlignment)});
        if (mapped > s.virtualSize)
            out->tails.push_back(
                {s.address + uint64_t{s.virtualSize}, s.address + mapped, uint64_t{s.rawPointer} + s.virtualSize});
    }
    // The loader writes where it put the image into its headers.
    out->imageBaseAt = p.imageBaseAt;
    out->imageBaseWidth = p.Slot();
    if (p.headers.format == Format::Pe32)
        Put32(image.data() + p.imageBaseAt, static_cast<uint32_t>(base));
    else
        Put64(image.data() + p.imageBaseAt, base);
    LoaderWrites writes(p);
    return Relocate(file, p, base, image, writes) && ImportSlots(file, p, image, writes) &&
           TlsIndexSlot(file, p, base, image, writes) && CookieSlot(file, p, base, image, writes) &&
           writes.Finish(&out->loaderWrites);
}

Verdict Compare(const uint8_t* file, size_t fileSize, const uint8_t* view, size_t viewSize, uint64_t base) {
    Headers headers;
    Format viewFormat;
    uint64_t viewOpt = 0;
    if (!ReadHeaders(file, fileSize, &headers) || viewSize != headers.sizeOfImage ||
        !ReadFormat(view, viewSize, &viewFormat, &viewOpt) || viewFormat != headers.format)
        return Verdict::Unprovable;
    Image image;
    if (!LayOut(file, fileSize, base, &image)) return Verdict::Unprovable;
    const uint8_t* laid = image.bytes.data();
    // The ranges compared by rules of their own, in order: none overlaps another
    // (the loader's writes lie in sections' content, the tails outside it, the
    // ImageBase field in the headers).
    struct Special {
        uint64_t begin, end, fileOffset;
        enum Kind { Write, Tail, ImageBase } kind;
    };
    std::vector<Special> special;
    special.reserve(image.loaderWrites.size() + image.tails.size() + 1);
    special.push_back({image.imageBaseAt, image.imageBaseAt + image.imageBaseWidth, 0, Special::ImageBase});
    auto w = image.loaderWrites.begin();
    auto t = image.tails.begin();
    while (w != image.loaderWrites.end() || t != image.tails.end()) {
        if (t == image.tails.end() || (w != image.loaderWrites.end() && w->begin < t->begin)) {
            special.push_back({w->begin, w->end, 0, Special::Write});
            ++w;
        } else {
            special.push_back({t->begin, t->end, t->fileOffset, Special::Tail});
            ++t;
        }
    }
    uint64_t at = 0;
    for (const Special& s : special) {
        if (std::memcmp(laid + at, view + at, s.begin - at) != 0) return Verdict::Differs;
        const size_t length = s.end - s.begin;
        if (s.kind == Special::ImageBase) {
            if (std::memcmp(view + s.begin, laid + s.begin, length) != 0 &&
                std::memcmp(view + s.begin, file + s.begin, length) != 0)
                return Verdict::Differs;
        } else if (s.kind == Special::Tail) {
            for (uint64_t k = 0; k < length; ++k) {
                const uint8_t v = view[s.begin + k];
                if (v && (s.fileOffset + k >= fileSize || v != file[s.fileOffset + k])) return Verdict::Differs;
            }
        }
        at = s.end;
    }
    return std::memcmp(laid + at, view + at, viewSize - at) == 0 ? Verdict::Same : Verdict::Differs;
}

}  // namespace pe
