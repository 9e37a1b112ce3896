// PNG pictures decoded once into premultiplied 32-bit pixels.
#pragma once
#include <windows.h>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/Bitmap.h"

namespace ui {

// Decodes the PNG held as an RCDATA resource of the running program. Pictures
// are decoded once and shared; null when the resource or the decoder is missing.
std::shared_ptr<const Bitmap> LoadPicture(int resourceId);

// The system's picture library's decoding of an image file held in memory
// (what LoadPicture falls back to for PNGs that our own decoder does not read).
std::shared_ptr<Bitmap> DecodeWithPictureLibrary(const void* data, size_t size);

// Artwork is drawn at 1x (the resource id), 1.5x (id + kScale150) and 2x
// (id + kScale200). The picture at `width` x `height` pixels: the variant of
// exactly that size, else the smallest larger one scaled down (the largest
// scaled up beyond 2x). Each size is made once and shared.
constexpr int kScale150 = 1000;
constexpr int kScale200 = 2000;
std::shared_ptr<const Bitmap> LoadPicture(int resourceId, int width, int height);

// Area-averaged resampling of a premultiplied picture.
std::shared_ptr<Bitmap> ResizePicture(const Bitmap& src, int width, int height);

// Width and height of that picture, read from its PNG header without decoding it;
// 0 x 0 when the resource is missing or not a PNG.
SIZE PictureSize(int resourceId);

// Draws a picture at (x, y) onto a top-down 32-bit pixel surface, blending by its alpha.
void BlendPicture(const Bitmap& src, uint32_t* dst, int dstWidth, int dstHeight, int x, int y);

}  // namespace ui
