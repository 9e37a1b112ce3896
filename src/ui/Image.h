// PNG pictures decoded once into premultiplied 32-bit pixels.
#pragma once
#include <windows.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace ui {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // top-down rows, premultiplied BGRA
};

// Decodes the PNG held as an RCDATA resource of the running program. Pictures
// are decoded once and shared; null when the resource or the decoder is missing.
std::shared_ptr<const Bitmap> LoadPicture(int resourceId);

// Width and height of that picture, read from its PNG header without decoding it;
// 0 x 0 when the resource is missing or not a PNG.
SIZE PictureSize(int resourceId);

// Draws a picture at (x, y) onto a top-down 32-bit pixel surface, blending by its alpha.
void BlendPicture(const Bitmap& src, uint32_t* dst, int dstWidth, int dstHeight, int x, int y);

}  // namespace ui
