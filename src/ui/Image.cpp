#include "ui/Image.h"

#include <objidl.h>
#include <shlwapi.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <string>

#include "Utility/Handles.h"
#include "Utility/PhaseTimes.h"
#include "Utility/SystemDlls.h"
#include "ui/Png.h"

namespace ui {
namespace {

// The few entry points of the system's picture library that we need. The
// library is not on Windows' KnownDLLs list, so it is loaded explicitly from
// the system folder once the program has locked its DLL search down.
struct GdiplusStartupInput {
    UINT32 GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
struct GpRect {
    INT X, Y, Width, Height;
};
struct BitmapData {
    UINT Width;
    UINT Height;
    INT Stride;
    INT PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
};
constexpr INT PixelFormat32bppPARGB = 0x000E200B;
constexpr UINT ImageLockModeRead = 1;
using GpBitmap = void;

class PictureLibrary {
public:
    static PictureLibrary& Instance() {
        static PictureLibrary lib;
        return lib;
    }
    bool Ready() const { return m_token != 0; }

    std::shared_ptr<Bitmap> Decode(const void* data, DWORD size) const {
        if (!Ready()) return nullptr;
        tarn::com_ptr<IStream> stream(m_createMemStream(static_cast<const BYTE*>(data), size));
        if (!stream) return nullptr;
        GpBitmap* bmp = nullptr;
        const int status = m_createFromStream(stream.get(), &bmp);
        stream.reset();
        if (status != 0 || !bmp) return nullptr;
        std::shared_ptr<Bitmap> out;
        UINT w = 0, h = 0;
        m_getWidth(bmp, &w);
        m_getHeight(bmp, &h);
        GpRect rect{0, 0, static_cast<INT>(w), static_cast<INT>(h)};
        BitmapData bd{};
        if (w && h && m_lockBits(bmp, &rect, ImageLockModeRead, PixelFormat32bppPARGB, &bd) == 0) {
            out = std::make_shared<Bitmap>();
            out->width = static_cast<int>(w);
            out->height = static_cast<int>(h);
            out->pixels.resize(static_cast<size_t>(w) * h);
            for (UINT row = 0; row < h; ++row) {
                const auto* src = static_cast<const uint8_t*>(bd.Scan0) + static_cast<ptrdiff_t>(row) * bd.Stride;
                memcpy(&out->pixels[static_cast<size_t>(row) * w], src, w * 4);
            }
            m_unlockBits(bmp, &bd);
        }
        m_dispose(bmp);
        return out;
    }

private:
    PictureLibrary() {
        m_module = util::LoadSystemLibrary(L"gdiplus.dll");
        // Windows XP exports the memory stream by ordinal 12 only.
        using CreateMemStreamFn = IStream*(WINAPI*)(const BYTE*, UINT);
        m_createMemStream = util::SystemFunction<CreateMemStreamFn>(L"shlwapi.dll", "SHCreateMemStream");
        if (!m_createMemStream)
            m_createMemStream = util::SystemFunction<CreateMemStreamFn>(L"shlwapi.dll", MAKEINTRESOURCEA(12));
        if (!m_module || !m_createMemStream) return;
        HMODULE m = m_module.get();
        auto startup = util::GetProc<int(WINAPI*)(ULONG_PTR*, const GdiplusStartupInput*, void*)>(m, "GdiplusStartup");
        m_createFromStream = util::GetProc<decltype(m_createFromStream)>(m, "GdipCreateBitmapFromStream");
        m_getWidth = util::GetProc<decltype(m_getWidth)>(m, "GdipGetImageWidth");
        m_getHeight = util::GetProc<decltype(m_getHeight)>(m, "GdipGetImageHeight");
        m_lockBits = util::GetProc<decltype(m_lockBits)>(m, "GdipBitmapLockBits");
        m_unlockBits = util::GetProc<decltype(m_unlockBits)>(m, "GdipBitmapUnlockBits");
        m_dispose = util::GetProc<decltype(m_dispose)>(m, "GdipDisposeImage");
        if (!startup || !m_createFromStream || !m_getWidth || !m_getHeight || !m_lockBits || !m_unlockBits ||
            !m_dispose)
            return;
        GdiplusStartupInput input;
        ULONG_PTR token = 0;
        if (startup(&token, &input, nullptr) == 0) m_token = token;
    }
    // The library stays loaded to the end of the process: shutting it down
    // during static destruction is not safe.
    ~PictureLibrary() { m_module.release(); }

    tarn::unique_hmodule m_module;
    ULONG_PTR m_token = 0;
    IStream*(WINAPI* m_createMemStream)(const BYTE*, UINT) = nullptr;
    int(WINAPI* m_createFromStream)(IStream*, GpBitmap**) = nullptr;
    int(WINAPI* m_getWidth)(void*, UINT*) = nullptr;
    int(WINAPI* m_getHeight)(void*, UINT*) = nullptr;
    int(WINAPI* m_lockBits)(GpBitmap*, const GpRect*, UINT, INT, BitmapData*) = nullptr;
    int(WINAPI* m_unlockBits)(GpBitmap*, BitmapData*) = nullptr;
    int(WINAPI* m_dispose)(void*) = nullptr;
};

}  // namespace

std::shared_ptr<Bitmap> DecodeWithPictureLibrary(const void* data, size_t size) {
    return PictureLibrary::Instance().Decode(data, static_cast<DWORD>(size));
}

std::shared_ptr<const Bitmap> LoadPicture(int resourceId) {
    static std::map<int, std::shared_ptr<const Bitmap>> cache;
    auto it = cache.find(resourceId);
    if (it != cache.end()) return it->second;
    std::shared_ptr<const Bitmap> result;
    HMODULE self = ::GetModuleHandleW(nullptr);
    if (HRSRC res = ::FindResourceW(self, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(10) /*RT_RCDATA*/)) {
        HGLOBAL data = ::LoadResource(self, res);
        DWORD size = ::SizeofResource(self, res);
        // Our own decoder reads the pictures this program carries; the system's picture
        // library (slow to start) is there only for any other kind of PNG.
        if (data && size) {
            result = DecodePng(::LockResource(data), size);
            if (!result) result = DecodeWithPictureLibrary(::LockResource(data), size);
        }
    }
    cache.emplace(resourceId, result);
    return result;
}

std::shared_ptr<const Bitmap> LoadPicture(int resourceId, int width, int height) {
    VW_PHASE("pictures: decoding");
    static std::map<std::tuple<int, int, int>, std::shared_ptr<const Bitmap>> cache;
    const auto key = std::make_tuple(resourceId, width, height);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    int chosen = 0;
    SIZE chosenSize{0, 0};
    for (int variant : {0, kScale150, kScale200}) {
        const SIZE s = PictureSize(resourceId + variant);
        if (s.cx <= 0 || s.cy <= 0) continue;
        chosen = resourceId + variant;
        chosenSize = s;
        if (s.cx >= width && s.cy >= height) break;
    }
    std::shared_ptr<const Bitmap> result;
    if (chosen) {
        std::shared_ptr<const Bitmap> source = LoadPicture(chosen);
        if (source && (chosenSize.cx != width || chosenSize.cy != height))
            result = ResizePicture(*source, width, height);
        else
            result = source;
    }
    cache.emplace(key, result);
    return result;
}

std::shared_ptr<Bitmap> ResizePicture(const Bitmap& src, int width, int height) {
    auto out = std::make_shared<Bitmap>();
    if (width <= 0 || height <= 0 || src.width <= 0 || src.height <= 0) return out;
    out->width = width;
    out->height = height;
    out->pixels.assign(static_cast<size_t>(width) * height, 0);
    // Each destination pixel averages the source area it covers, with partial
    // rows and columns weighted by how much of them it covers (fixed point, 1/256).
    struct Span {
        int first, last;
        std::vector<int> weight;
    };
    auto spans = [](int srcLen, int dstLen) {
        std::vector<Span> v(static_cast<size_t>(dstLen));
        for (int d = 0; d < dstLen; ++d) {
            const double a = static_cast<double>(d) * srcLen / dstLen;
            double b = static_cast<double>(d + 1) * srcLen / dstLen;
            if (b - a < 1.0) b = a + 1.0;  // enlarging: one source pixel's worth
            Span& s = v[static_cast<size_t>(d)];
            s.first = static_cast<int>(a);
            s.last = std::min(srcLen - 1, static_cast<int>(std::ceil(b)) - 1);
            for (int i = s.first; i <= s.last; ++i) {
                const double cover = std::min<double>(i + 1, b) - std::max<double>(i, a);
                s.weight.push_back(static_cast<int>(cover * 256.0 + 0.5));
            }
        }
        return v;
    };
    const std::vector<Span> xs = spans(src.width, width), ys = spans(src.height, height);
    for (int y = 0; y < height; ++y) {
        const Span& sy = ys[static_cast<size_t>(y)];
        for (int x = 0; x < width; ++x) {
            const Span& sx = xs[static_cast<size_t>(x)];
            uint64_t acc[4] = {0, 0, 0, 0};
            uint64_t total = 0;
            for (int j = sy.first; j <= sy.last; ++j) {
                const int wy = sy.weight[static_cast<size_t>(j - sy.first)];
                const uint32_t* row = &src.pixels[static_cast<size_t>(j) * src.width];
                for (int i = sx.first; i <= sx.last; ++i) {
                    const uint64_t w = static_cast<uint64_t>(wy) * sx.weight[static_cast<size_t>(i - sx.first)];
                    const uint32_t p = row[i];
                    for (int c = 0; c < 4; ++c) acc[c] += w * ((p >> (8 * c)) & 0xFF);
                    total += w;
                }
            }
            uint32_t p = 0;
            if (total)
                for (int c = 0; c < 4; ++c) p |= static_cast<uint32_t>((acc[c] + total / 2) / total) << (8 * c);
            out->pixels[static_cast<size_t>(y) * width + x] = p;
        }
    }
    return out;
}

SIZE PictureSize(int resourceId) {
    SIZE size{0, 0};
    HMODULE self = ::GetModuleHandleW(nullptr);
    HRSRC res = ::FindResourceW(self, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(10) /*RT_RCDATA*/);
    if (!res) return size;
    HGLOBAL data = ::LoadResource(self, res);
    const auto* p = data ? static_cast<const uint8_t*>(::LockResource(data)) : nullptr;
    uint32_t width = 0, height = 0;
    if (!p || !PngSize(p, ::SizeofResource(self, res), width, height)) return size;
    size.cx = static_cast<LONG>(width);
    size.cy = static_cast<LONG>(height);
    return size;
}

void BlendPicture(const Bitmap& src, uint32_t* dst, int dstWidth, int dstHeight, int x, int y) {
    const int x0 = x < 0 ? -x : 0, y0 = y < 0 ? -y : 0;
    const int x1 = std::min(src.width, dstWidth - x), y1 = std::min(src.height, dstHeight - y);
    for (int row = y0; row < y1; ++row) {
        const uint32_t* s = &src.pixels[static_cast<size_t>(row) * src.width];
        uint32_t* d = dst + static_cast<size_t>(row + y) * dstWidth + x;
        for (int col = x0; col < x1; ++col) {
            const uint32_t sp = s[col];
            const uint32_t a = sp >> 24;
            if (a == 255) {
                d[col] = sp;
            } else if (a != 0) {
                const uint32_t dp = d[col], inv = 255 - a;
                const uint32_t rb = (((dp & 0x00FF00FFu) * inv + 0x00800080u) >> 8) & 0x00FF00FFu;
                const uint32_t g = (((dp & 0x0000FF00u) * inv + 0x00008000u) >> 8) & 0x0000FF00u;
                d[col] = (sp & 0x00FFFFFFu) + rb + g;  // source is premultiplied
            }
        }
    }
}

}  // namespace ui
