// The place check of the window tests: each control where its window's layout
// puts it (96-DPI units), at its size, not empty, and shown or hidden.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>

#include "ui/Controls.h"

namespace vwtest {

struct Place {
    const char* name;
    const ui::Control* control;
    int left, top, width, height;  // width, height -1: sized to its text
    bool visible;
};

template <size_t N>
void ExpectPlaces(const Place (&places)[N]) {
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.control->Left(), p.left);
        EXPECT_EQ(p.control->Top(), p.top);
        if (p.width >= 0) {
            EXPECT_EQ(p.control->Width(), p.width);
        }
        if (p.height >= 0) {
            EXPECT_EQ(p.control->Height(), p.height);
        }
        EXPECT_GT(p.control->Width() * p.control->Height(), 0);
        EXPECT_EQ(p.control->Visible(), p.visible);
    }
}

}  // namespace vwtest
