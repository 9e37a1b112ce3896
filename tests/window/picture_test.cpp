// The pictures: our own PNG decoder against the system's picture library, and
// the variant chosen (and scaled) for a size.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/resource.h"
#include "ui/Image.h"
#include "ui/Png.h"

namespace {

struct Resource {
    const void* data = nullptr;
    size_t size = 0;
};
Resource Find(int id) {
    HMODULE self = ::GetModuleHandleW(nullptr);
    HRSRC res = ::FindResourceW(self, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));
    if (!res) return {};
    return {::LockResource(::LoadResource(self, res)), ::SizeofResource(self, res)};
}

TEST(Pictures, OwnDecoderGivesTheSystemLibrarysPixelsForEveryPicture) {
    for (int base : {IDP_BG_MAIN, IDP_BG_DIALOG, IDP_LOGO, IDP_BTN_N, IDP_BTN_O, IDP_BTN_X})
        for (int variant : {0, ui::kScale150, ui::kScale200}) {
            SCOPED_TRACE(base + variant);
            const Resource r = Find(base + variant);
            ASSERT_NE(r.data, nullptr);
            const auto own = ui::DecodePng(r.data, r.size);
            const auto system = ui::DecodeWithPictureLibrary(r.data, r.size);
            ASSERT_NE(own, nullptr);
            ASSERT_NE(system, nullptr);
            ASSERT_EQ(own->width, system->width);
            ASSERT_EQ(own->height, system->height);
            int worst = 0;
            for (size_t i = 0; i < own->pixels.size(); ++i)
                for (int c = 0; c < 32; c += 8) {
                    const int d = std::abs(static_cast<int>((own->pixels[i] >> c) & 0xFF) -
                                           static_cast<int>((system->pixels[i] >> c) & 0xFF));
                    if (d > worst) worst = d;
                }
            EXPECT_LE(worst, 1);  // premultiplying may round one way or the other
        }
}

TEST(Pictures, DecoderRefusesWhatItDoesNotReadAndDamagedData) {
    const Resource r = Find(IDP_BTN_N);
    ASSERT_NE(r.data, nullptr);
    std::string bytes(static_cast<const char*>(r.data), r.size);
    EXPECT_EQ(ui::DecodePng(bytes.data(), 7), nullptr);  // cut in the signature
    std::string cut = bytes.substr(0, bytes.size() / 2);
    EXPECT_EQ(ui::DecodePng(cut.data(), cut.size()), nullptr);  // compressed data cut off
    std::string palette = bytes;
    palette[25] = 3;  // colour type: palette
    EXPECT_EQ(ui::DecodePng(palette.data(), palette.size()), nullptr);
}

// A 1 x 1 RGB picture whose data inflates to far more than its one row needs (a
// stored block of `stored` bytes): refused without inflating beyond the row.
std::string OversizedPng(unsigned stored) {
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    auto chunk = [&](const char* type, const std::string& body) {
        return be32(static_cast<uint32_t>(body.size())) + type + body + std::string(4, '\0');  // CRC not read
    };
    std::string idat = "\x78\x01\x01";  // zlib header; one final stored block
    idat += static_cast<char>(stored & 0xFF);
    idat += static_cast<char>(stored >> 8);
    idat += static_cast<char>(~stored & 0xFF);
    idat += static_cast<char>((~stored >> 8) & 0xFF);
    idat += std::string(stored, '\0');
    const std::string ihdr = be32(1) + be32(1) + std::string{8, 2, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

TEST(Pictures, DataThatInflatesBeyondThePictureIsRefusedAndTheHeaderSizeReadsUnsigned) {
    const std::string exact = OversizedPng(4);  // filter byte and one RGB pixel
    EXPECT_NE(ui::DecodePng(exact.data(), exact.size()), nullptr);
    const std::string oversized = OversizedPng(60000);
    EXPECT_EQ(ui::DecodePng(oversized.data(), oversized.size()), nullptr);

    std::string huge = exact;
    huge[16] = static_cast<char>(0x80);  // a width with its top bit set
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(ui::PngSize(huge.data(), huge.size(), width, height));
    EXPECT_EQ(0x80000001u, width);
    EXPECT_EQ(1u, height);
    EXPECT_EQ(ui::DecodePng(huge.data(), huge.size()), nullptr);
}

TEST(Pictures, TheVariantOfTheSizeIsUsedOrALargerOneScaledDown) {
    const struct {
        int width, height;
        int source;  // the variant whose pixels it must be, or 0 when scaled
    } cases[] = {
        {119, 30, IDP_BTN_N},
        {179, 45, IDP_BTN_N + ui::kScale150},
        {238, 60, IDP_BTN_N + ui::kScale200},
        {149, 38, 0},  // 125 %: the 1.5x picture scaled down
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const auto p = ui::LoadPicture(IDP_BTN_N, c.width, c.height);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->width, c.width);
        EXPECT_EQ(p->height, c.height);
        if (c.source) {
            EXPECT_EQ(p, ui::LoadPicture(c.source));
        }
    }
}

}  // namespace
