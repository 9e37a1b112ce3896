// A program file compared with an image of it in memory.
//
// Windows' loader maps a program file into memory in a layout of its own: the
// headers, each section's raw data at its address, the rest zero; then it applies
// the base relocations for the address the image got, writes that address into
// the headers and fills the import slots (and the TLS index and security cookie).
// This lays a file out the same way for a given base and compares the result with
// a loaded image, byte for byte except where the loader writes after the mapping.
//
// The file is outside input (anyone who can write the program's folder may have
// put it there): every offset and size in it is checked before it is used, in
// 64-bit arithmetic, and whatever the comparison cannot prove is refused. Nothing
// here reads or writes outside the buffers it is given. No Windows call: the same
// code runs in the program and natively in the fuzz target. PE32 (x86) and PE32+
// (x64) images take one code path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pe {

enum class Format { Pe32, Pe32Plus };

// Images above this size are refused (the program's own are about a megabyte).
constexpr uint32_t kMaxImageSize = 256u * 1024 * 1024;

// What the headers of a file say that a caller needs.
struct Headers {
    Format format = Format::Pe32;
    uint64_t preferredBase = 0;
    uint32_t sizeOfImage = 0;
    uint32_t firstSection = 0;  // the address of the first section; the headers lie below it
};

// Reads the headers of an x86 or x64 image file; false when they are not those of
// one whose layout this can prove: sections in order, adjacent and inside the
// image, raw data inside the file and aligned, headers below the first section.
bool ReadHeaders(const uint8_t* file, size_t size, Headers* headers);

// A range [begin, end) of offsets into the image.
struct Range {
    uint64_t begin = 0, end = 0;
};

// Past the bytes a section declares, up to the end of its raw data's last 512-byte
// sector: loaders leave zero there or map the file's bytes (Wine maps whole
// sectors). Either is the image: each byte there is zero or the file's byte at
// `fileOffset` plus its distance from `begin`. Everything else past the headers'
// and sections' data is zero.
struct Tail {
    uint64_t begin = 0, end = 0, fileOffset = 0;
};

// The file as the loader lays it out at `base`.
struct Image {
    std::vector<uint8_t> bytes;       // sizeOfImage bytes; zero in the tails
    std::vector<Range> loaderWrites;  // what the loader writes afterwards; ascending, disjoint
    std::vector<Tail> tails;          // ascending, disjoint, apart from the loader's writes
    // The headers' ImageBase field, which holds `base` here. Windows writes the base
    // it chose there; Wine leaves the file's value: either is the image.
    uint64_t imageBaseAt = 0;
    uint32_t imageBaseWidth = 0;
};

// Lays the file out at `base` with its relocations applied; false (and `image`
// unspecified) when the layout cannot be proven.
bool LayOut(const uint8_t* file, size_t size, uint64_t base, Image* image);

enum class Verdict {
    Same,        // the loaded image is this file, laid out at that base
    Differs,     // the file laid out at that base is not the loaded image
    Unprovable,  // the file cannot be laid out, or not at that base, or not as that image
};

// Compares the file with an image loaded at `base` (its `viewSize` bytes at `view`).
Verdict Compare(const uint8_t* file, size_t fileSize, const uint8_t* view, size_t viewSize, uint64_t base);

}  // namespace pe
