// A decoded picture: 32-bit premultiplied pixels, top-down rows.
#pragma once
#include <cstdint>
#include <vector>

namespace ui {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // top-down rows, premultiplied BGRA
};

}  // namespace ui
