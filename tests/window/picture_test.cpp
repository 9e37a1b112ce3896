// The pictures: our own PNG decoder against the system's picture library, and
// the variant chosen (and scaled) for a size.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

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

TEST(Pictures, TheVariantOfTheSizeIsUsedOrALargerOneScaledDown) {
    const struct {
        int width, height;
        int source;  // the variant whose pixels it must be, or 0 when scaled
    } cases[] = {
        {119, 30, IDP_BTN_N}, {179, 45, IDP_BTN_N + ui::kScale150}, {238, 60, IDP_BTN_N + ui::kScale200},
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
