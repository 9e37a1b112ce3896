// A decoder for the PNG pictures this program carries: 8-bit truecolour, with or
// without alpha, not interlaced. Anything else is left to the system's picture library.
#include "ui/Png.h"

#include <cstring>
#include <vector>

namespace ui {
namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Deflate's largest expansion: a 258-byte copy coded in 2 bits.
constexpr size_t kMaxInflateRatio = 1032;

uint32_t Be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// ---------------------------------------------------------------- inflate (RFC 1951)

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Bits(int n, uint32_t& out) {
        while (m_count < n) {
            if (m_pos >= m_size) return false;
            m_buffer |= static_cast<uint32_t>(m_data[m_pos++]) << m_count;
            m_count += 8;
        }
        out = m_buffer & ((1u << n) - 1);
        m_buffer >>= n;
        m_count -= n;
        return true;
    }
    void AlignToByte() {
        m_buffer >>= m_count % 8;
        m_count -= m_count % 8;
    }
    bool Byte(uint8_t& b) {
        uint32_t v;
        if (!Bits(8, v)) return false;
        b = static_cast<uint8_t>(v);
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    uint32_t m_buffer = 0;
    int m_count = 0;
};

// A canonical Huffman code: counts per length and the symbols in code order.
struct Huffman {
    uint16_t count[16] = {};
    uint16_t symbol[320] = {};
    bool Build(const uint8_t* lengths, int n) {
        std::memset(count, 0, sizeof(count));
        for (int i = 0; i < n; ++i) ++count[lengths[i]];
        count[0] = 0;
        uint16_t offs[16] = {};
        for (int i = 1; i < 16; ++i) offs[i] = static_cast<uint16_t>(offs[i - 1] + count[i - 1]);
        for (int i = 0; i < n; ++i)
            if (lengths[i]) symbol[offs[lengths[i]]++] = static_cast<uint16_t>(i);
        return true;
    }
    bool Decode(BitReader& in, int& out) const {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            uint32_t bit;
            if (!in.Bits(1, bit)) return false;
            code |= static_cast<int>(bit);
            const int c = count[len];
            if (code - c < first) {
                out = symbol[index + (code - first)];
                return true;
            }
            index += c;
            first += c;
            first <<= 1;
            code <<= 1;
        }
        return false;
    }
};

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Every inflate stops with failure where its output would grow beyond `limit`:
// a picture whose data inflates beyond its size is broken, and no bomb of a
// stream makes us allocate more than the picture needs.
bool InflateBlock(BitReader& in, std::vector<uint8_t>& out, size_t limit, const Huffman& lit, const Huffman& dist) {
    for (;;) {
        int sym;
        if (!lit.Decode(in, sym)) return false;
        if (sym < 256) {
            if (out.size() >= limit) return false;
            out.push_back(static_cast<uint8_t>(sym));
        } else if (sym == 256) {
            return true;
        } else {
            sym -= 257;
            if (sym >= 29) return false;
            uint32_t extra;
            if (!in.Bits(kLengthExtra[sym], extra)) return false;
            const size_t len = kLengthBase[sym] + extra;
            int d;
            if (!dist.Decode(in, d) || d >= 30) return false;
            if (!in.Bits(kDistExtra[d], extra)) return false;
            const size_t back = kDistBase[d] + extra;
            if (back > out.size() || len > limit - out.size()) return false;
            const size_t at = out.size();
            out.resize(at + len);
            uint8_t* to = out.data() + at;
            const uint8_t* from = to - back;
            if (back >= len)
                std::memcpy(to, from, len);
            else if (back == 1)
                std::memset(to, *from, len);
            else  // byte by byte: the copy overlaps what it writes (a run repeats itself)
                for (size_t i = 0; i < len; ++i) to[i] = from[i];
        }
    }
}

bool Inflate(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out) {
    if (size < 2 || (data[0] & 0x0F) != 8 || ((data[0] << 8) | data[1]) % 31 != 0 || (data[1] & 0x20)) return false;
    BitReader in(data + 2, size - 2);
    uint32_t last = 0;
    while (!last) {
        uint32_t type;
        if (!in.Bits(1, last) || !in.Bits(2, type)) return false;
        if (type == 0) {
            in.AlignToByte();
            uint8_t b[4];
            for (uint8_t& x : b)
                if (!in.Byte(x)) return false;
            const unsigned len = b[0] | (b[1] << 8);
            if ((len ^ 0xFFFFu) != static_cast<unsigned>(b[2] | (b[3] << 8))) return false;
            if (len > limit - out.size()) return false;
            for (unsigned i = 0; i < len; ++i) {
                uint8_t x;
                if (!in.Byte(x)) return false;
                out.push_back(x);
            }
        } else if (type == 1) {
            static Huffman fixedLit, fixedDist;
            static bool made = false;
            if (!made) {
                uint8_t l[288];
                for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
                fixedLit.Build(l, 288);
                uint8_t d[30];
                std::memset(d, 5, sizeof(d));
                fixedDist.Build(d, 30);
                made = true;
            }
            if (!InflateBlock(in, out, limit, fixedLit, fixedDist)) return false;
        } else if (type == 2) {
            uint32_t hlit, hdist, hclen;
            if (!in.Bits(5, hlit) || !in.Bits(5, hdist) || !in.Bits(4, hclen)) return false;
            hlit += 257;
            hdist += 1;
            hclen += 4;
            static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
            uint8_t codeLengths[19] = {};
            for (uint32_t i = 0; i < hclen; ++i) {
                uint32_t v;
                if (!in.Bits(3, v)) return false;
                codeLengths[order[i]] = static_cast<uint8_t>(v);
            }
            Huffman lengthCode;
            lengthCode.Build(codeLengths, 19);
            uint8_t lengths[320] = {};
            uint32_t n = 0;
            while (n < hlit + hdist) {
                int sym;
                if (!lengthCode.Decode(in, sym)) return false;
                uint32_t repeat = 0, v;
                uint8_t value = 0;
                if (sym < 16) {
                    lengths[n++] = static_cast<uint8_t>(sym);
                    continue;
                } else if (sym == 16) {
                    if (n == 0 || !in.Bits(2, v)) return false;
                    value = lengths[n - 1];
                    repeat = 3 + v;
                } else if (sym == 17) {
                    if (!in.Bits(3, v)) return false;
                    repeat = 3 + v;
                } else {
                    if (!in.Bits(7, v)) return false;
                    repeat = 11 + v;
                }
                if (n + repeat > hlit + hdist) return false;
                while (repeat--) lengths[n++] = value;
            }
            Huffman lit, dist;
            lit.Build(lengths, static_cast<int>(hlit));
            dist.Build(lengths + hlit, static_cast<int>(hdist));
            if (!InflateBlock(in, out, limit, lit, dist)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- PNG

int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

}  // namespace

bool PngSize(const void* data, size_t size, uint32_t& width, uint32_t& height) {
    // Signature (8 bytes), then the IHDR chunk: length, "IHDR", width, height.
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < 24 || std::memcmp(p, kSignature, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0) return false;
    width = Be32(p + 16);
    height = Be32(p + 20);
    return true;
}

std::shared_ptr<Bitmap> DecodePng(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (size < 8 || std::memcmp(p, kSignature, 8) != 0) return nullptr;
    uint32_t width = 0, height = 0;
    int channels = 0;
    std::vector<uint8_t> compressed;
    for (size_t pos = 8; pos + 12 <= size;) {
        const uint32_t len = Be32(p + pos);
        if (len > size - pos - 12) return nullptr;
        const uint8_t* type = p + pos + 4;
        const uint8_t* body = p + pos + 8;
        // The header is the first chunk, and the only one of its kind (what PngSize reads).
        if ((pos == 8) != (std::memcmp(type, "IHDR", 4) == 0)) return nullptr;
        if (pos == 8) {
            if (len < 13) return nullptr;
            width = Be32(body);
            height = Be32(body + 4);
            const uint8_t depth = body[8], colour = body[9], interlace = body[12];
            if (depth != 8 || interlace != 0 || (colour != 2 && colour != 6)) return nullptr;
            channels = colour == 6 ? 4 : 3;
            if (width == 0 || height == 0 || width > 16384 || height > 16384) return nullptr;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            compressed.insert(compressed.end(), body, body + len);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        pos += 12 + len;
    }
    if (!channels) return nullptr;
    const size_t stride = static_cast<size_t>(width) * channels;
    const size_t rawSize = (stride + 1) * height;
    // Room for what the header claims, but never more than the data can inflate to
    // (deflate's best is 258 bytes for 2 bits, 1032 to 1): a header alone that claims
    // 16384 x 16384 pixels asks for nothing, and a bomb is stopped by the inflate's limit.
    if (rawSize / kMaxInflateRatio > compressed.size()) return nullptr;
    std::vector<uint8_t> raw;
    raw.reserve(rawSize);
    if (!Inflate(compressed.data(), compressed.size(), rawSize, raw) || raw.size() < rawSize) return nullptr;

    // Undo the row filters in place, one loop per filter (the first pixel of a row
    // has no left neighbour).
    std::vector<uint8_t> zero(stride, 0);
    const uint8_t* prior = zero.data();
    const size_t bpp = static_cast<size_t>(channels);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = &raw[y * (stride + 1)];
        const uint8_t filter = row[0];
        uint8_t* cur = row + 1;
        switch (filter) {
        case 0: break;
        case 1:
            for (size_t i = bpp; i < stride; ++i) cur[i] = static_cast<uint8_t>(cur[i] + cur[i - bpp]);
            break;
        case 2:
            for (size_t i = 0; i < stride; ++i) cur[i] = static_cast<uint8_t>(cur[i] + prior[i]);
            break;
        case 3:
            for (size_t i = 0; i < bpp; ++i) cur[i] = static_cast<uint8_t>(cur[i] + prior[i] / 2);
            for (size_t i = bpp; i < stride; ++i) cur[i] = static_cast<uint8_t>(cur[i] + (cur[i - bpp] + prior[i]) / 2);
            break;
        case 4:
            for (size_t i = 0; i < bpp; ++i) cur[i] = static_cast<uint8_t>(cur[i] + Paeth(0, prior[i], 0));
            for (size_t i = bpp; i < stride; ++i)
                cur[i] = static_cast<uint8_t>(cur[i] + Paeth(cur[i - bpp], prior[i], prior[i - bpp]));
            break;
        default: return nullptr;
        }
        prior = cur;
    }

    auto out = std::make_shared<Bitmap>();
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->pixels.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = &raw[y * (stride + 1) + 1];
        uint32_t* d = &out->pixels[static_cast<size_t>(y) * width];
        if (channels == 3) {  // opaque: nothing to premultiply
            for (uint32_t x = 0; x < width; ++x, s += 3)
                d[x] = 0xFF000000u | (static_cast<uint32_t>(s[0]) << 16) | (s[1] << 8) | s[2];
            continue;
        }
        for (uint32_t x = 0; x < width; ++x, s += channels) {
            const uint32_t a = s[3];
            // Premultiplied BGRA, rounded as the blending expects.
            const uint32_t r = (s[0] * a + 127) / 255, g = (s[1] * a + 127) / 255, b = (s[2] * a + 127) / 255;
            d[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return out;
}

}  // namespace ui
