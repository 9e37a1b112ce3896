// Our own decoder for the program's pictures (8-bit RGB or RGBA PNG, not interlaced).
// Plain code over bytes, no system call: it also builds natively for the fuzz target.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ui/Bitmap.h"

namespace ui {

// The size the PNG's header gives; false when the data is no PNG.
bool PngSize(const void* data, size_t size, uint32_t& width, uint32_t& height);
// Premultiplied BGRA pixels of the PNG, or null when it is not of a kind this decoder reads.
std::shared_ptr<Bitmap> DecodePng(const void* data, size_t size);

}  // namespace ui
