// The program's PNG decoder: whatever the file, it ends, reads only the file,
// allocates no more than the file's data can inflate to (the options' malloc
// limit, far above what 16 KB can inflate to and far below what a header alone can
// claim), and what it decodes holds together.
#include <cstdlib>

#include "ui/Png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t width = 0, height = 0;
    const bool sized = ui::PngSize(data, size, width, height);
    const std::shared_ptr<ui::Bitmap> bitmap = ui::DecodePng(data, size);
    if (!bitmap) return 0;
    if (!sized || bitmap->width <= 0 || bitmap->height <= 0 || static_cast<uint32_t>(bitmap->width) != width ||
        static_cast<uint32_t>(bitmap->height) != height || bitmap->pixels.size() != static_cast<size_t>(width) * height)
        abort();
    for (uint32_t p : bitmap->pixels) {
        const uint32_t a = p >> 24;
        // Premultiplied: no colour exceeds its alpha.
        if (((p >> 16) & 0xFF) > a || ((p >> 8) & 0xFF) > a || (p & 0xFF) > a) abort();
    }
    return 0;
}
