// The wizard window at 96, 144 and 192 DPI and in each language of the
// language library. Wine reads the DPI (HKCU\Control Panel\Desktop\LogPixels)
// when a process starts, so each DPI runs this program again as a child with the
// DPI set; the child's tests are the "InChild" ones, skipped otherwise. The
// language is the process's own (Wine takes it from LANG / LC_ALL, which its
// children inherit): tests/window/CMakeLists.txt runs the caption test once per
// language, naming the language it expects in VW_EXPECT_LANG.
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "lang/KsMultiLangDll.h"
#include "window_fixture.h"

namespace {

int ChildDpi() {
    const char* v = std::getenv("VW_CHILD_DPI");
    return v ? std::atoi(v) : 0;
}

// ---------------------------------------------------------------- in the child

class InChild : public WindowTest {
protected:
    void SetUp() override {
        if (!ChildDpi()) GTEST_SKIP() << "runs only as a child of the Scaled tests";
        WindowTest::SetUp();
    }
};

TEST_F(InChild, WindowScalesAndClicksLandOnTheScaledButtons) {
    Tfrm_Main& f = *form;
    const int dpi = ChildDpi();
    ASSERT_EQ(f.Dpi(), dpi);
    RECT client{};
    ::GetClientRect(f.Handle(), &client);
    const SIZE want = dpi == 96 ? SIZE{636, 457} : dpi == 144 ? SIZE{954, 686} : SIZE{1272, 914};
    EXPECT_EQ(client.right, want.cx);
    EXPECT_EQ(client.bottom, want.cy);
    RECT dialogClient{};
    ::GetClientRect(dialog->Handle(), &dialogClient);
    EXPECT_EQ(dialogClient.right, ::MulDiv(496, dpi, 96));
    EXPECT_EQ(dialogClient.bottom, ::MulDiv(201, dpi, 96));

    std::vector<const ui::PictureButton*> clicks;
    for (auto& b : f.Buttons()) {
        ui::PictureButton* raw = b.get();
        raw->OnClick = [&clicks, raw] { clicks.push_back(raw); };
    }
    f.ShowStep2Button(true, true);
    f.ShowStep3Buttons(true, true);
    f.ShowStep4Buttons(true, true);
    // The centre of each button's 96-DPI place, in this DPI's pixels, as a mouse sends it.
    const struct {
        const char* name;
        POINT at96;
        const ui::PictureButton* button;
    } cases[] = {
        {"Exit", {476 + 57, 407 + 13}, f.btnExit},    {"step 2", {387 + 59, 218 + 14}, f.btnStep2},
        {"step 3", {387 + 59, 270 + 14}, f.btnStep3}, {"step 3 download", {511 + 59, 270 + 14}, f.btnStep3_1},
        {"step 4", {387 + 59, 320 + 14}, f.btnStep4}, {"step 4 download", {511 + 59, 320 + 14}, f.btnStep4_1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clicks.clear();
        const LPARAM at = MAKELPARAM(::MulDiv(c.at96.x, dpi, 96), ::MulDiv(c.at96.y, dpi, 96));
        ::SendMessageW(f.Handle(), WM_MOUSEMOVE, 0, at);
        ::SendMessageW(f.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(f.Handle(), WM_LBUTTONUP, 0, at);
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_EQ(clicks[0], c.button);
    }
    // A press just right of the Exit picture, past what the 96-DPI place would be, is background.
    clicks.clear();
    const LPARAM beside = MAKELPARAM(::MulDiv(476 + 121, dpi, 96), ::MulDiv(420, dpi, 96));
    ::SendMessageW(f.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, beside);
    ::SendMessageW(f.Handle(), WM_LBUTTONUP, 0, beside);
    EXPECT_TRUE(clicks.empty());
}

// Where a text must fit: its own box, and for texts sized to themselves, the
// room the layout leaves them (the step texts end before the button column).
void ExpectFits(const ui::Label* label, const std::wstring& caption, int roomRight96) {
    const_cast<ui::Label*>(label)->SetCaption(caption);
    const ui::Form& form = label->Owner();
    const RECT box = label->PixelRect();
    const SIZE text = label->TextExtent();
    EXPECT_LE(text.cx, box.right - box.left) << "cut at the right";
    EXPECT_LE(text.cy, box.bottom - box.top) << "cut at the bottom";
    if (roomRight96 > 0) {
        EXPECT_LE(box.left + text.cx, form.Px(roomRight96)) << "runs past its room";
    }
    if (const ui::PictureButton* b = label->Button()) {  // the caption inside its button's face
        const RECT face = b->Normal()->PixelRect();
        const int left = box.left + ((box.right - box.left) - text.cx) / 2;
        EXPECT_GE(left, face.left);
        EXPECT_LE(left + text.cx, face.right);
    }
}

TEST_F(InChild, EveryCaptionFitsItsControl) {
    Tfrm_Main& f = *form;
    const int buttonColumn = 387, windowRight = 636;
    const struct {
        const ui::Label* label;
        std::vector<const wchar_t*> sources;
        int room;  // right edge it must end before, 96-DPI; 0: its box only
    } texts[] = {
        {f.labTitle, {L"Vanticore Tandro Zeta Wizard"}, windowRight},
        {f.labTitleDescr1,
         {L"Please follow the instructions to install Vanticore Tandro Zeta for enhanced graphical experience."},
         0},
        {f.labTitleDescr2, {L"The installation buttons are shown only when your system requires these items."}, 0},
        {f.labStep1, {L"Step 1. Check if graphics card driver is installed."}, buttonColumn},
        {f.labStep2, {L"Step 2. Enable iGPU function."}, buttonColumn},
        {f.labStep3, {L"Step 3. Install Intel Graphics Accelerator Driver."}, buttonColumn},
        {f.labStep4, {L"Step 4. Install Vanticore Tandro Zeta driver."}, buttonColumn},
        {f.Label4, {L"* Reboot your computer."}, buttonColumn},
        {f.Label5, {L"* Reboot your computer."}, buttonColumn},
        {f.labStep1_status, {L"OK", L"Fail"}, 0},
        {f.labStep2_status, {L"Enable", L"OK"}, 0},
        {f.labStep3_status, {L"Install from Kestova DVD", L"OK", L"Installing"}, 0},
        {f.labStep3_1_status, {L"Download from Kestova official site"}, 0},
        {f.labStep4_status, {L"Install from Kestova DVD", L"OK"}, 0},
        {f.labStep4_1_status, {L"Download from Kestova official site"}, 0},
        {f.labExit, {L"Exit"}, 0},
        {f.labMemo1, {L"Memo1"}, 0},
        {dialog->labTitle, {L"Vanticore Tandro Zeta Wizard"}, 496},
        {dialog->labOK, {L"OK-btn"}, 0},
        {dialog->labCancel, {L"Cancel"}, 0},
    };
    for (const auto& t : texts)
        for (const wchar_t* source : t.sources) {
            const std::string s(source, source + wcslen(source));
            SCOPED_TRACE(s);
            ExpectFits(t.label, TranslateText(source), t.room);
        }
    for (const wchar_t* message : MessageTable) {
        const std::string s(message, message + wcslen(message));
        SCOPED_TRACE(s);
        ExpectFits(dialog->labDescription, TranslateText(message), 0);
        ExpectFits(dialog->labDescription1, TranslateText(message), 0);
    }
}

// ---------------------------------------------------------------- in the parent

// Sets the prefix's DPI for processes started from now on; the old value comes back at the end.
class PrefixDpi {
public:
    explicit PrefixDpi(DWORD dpi) {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                          &m_key, nullptr);
        DWORD size = sizeof(m_old);
        m_had = ::RegQueryValueExW(m_key, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&m_old), &size) ==
                ERROR_SUCCESS;
        ::RegSetValueExW(m_key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof(dpi));
    }
    ~PrefixDpi() {
        if (m_had)
            ::RegSetValueExW(m_key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&m_old), sizeof(m_old));
        else
            ::RegDeleteValueW(m_key, L"LogPixels");
        ::RegCloseKey(m_key);
    }

private:
    HKEY m_key = nullptr;
    DWORD m_old = 96;
    bool m_had = false;
};

std::wstring SelfPath() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Runs the child tests named by `filter` at that DPI; their output on failure.
void RunChild(int dpi, const wchar_t* filter) {
    SCOPED_TRACE(testing::Message() << dpi << " DPI");
    PrefixDpi setting(static_cast<DWORD>(dpi));
    vwtest::LaunchOptions options;
    options.captureOutput = true;
    options.env = {{L"VW_CHILD_DPI", std::to_wstring(dpi)}};
    vwtest::Child child;
    ASSERT_TRUE(child.Start(vwtest::Quoted(SelfPath()) + L" --gtest_filter=" + filter, options));
    ASSERT_TRUE(child.Finish(60000)) << "the child did not end";
    EXPECT_EQ(child.ExitCode(), 0u) << child.Out() << child.Err();
}

TEST(Scaled, WindowAndClicksAt96And144And192Dpi) {
    for (int dpi : {96, 144, 192}) RunChild(dpi, L"InChild.WindowScales*");
}

TEST(Scaled, EveryCaptionFitsAt96And144And192Dpi) {
    // The language library chooses by the user-interface language: make sure it is the one meant.
    if (const char* want = std::getenv("VW_EXPECT_LANG")) {
        ASSERT_EQ(PRIMARYLANGID(::GetUserDefaultUILanguage()), std::strtoul(want, nullptr, 16))
            << "the process does not run in the language this case is for";
    }
    for (int dpi : {96, 144, 192}) RunChild(dpi, L"InChild.EveryCaption*");
}

}  // namespace

namespace {

using ScaledInProcess = WindowTest;

// A move to a monitor of another DPI: the window takes the rectangle Windows suggests
// and draws and hit-tests at the new DPI.
TEST_F(ScaledInProcess, MoveToAMonitorOfAnotherDpiTakesTheSuggestedRectangle) {
    Tfrm_Main& f = *form;
    const int before = f.Dpi();
    const int after = before * 2;
    RECT suggested{40, 30, 40 + 636 * after / 96, 30 + 457 * after / 96};
    ::SendMessageW(f.Handle(), WM_DPICHANGED, MAKEWPARAM(after, after), reinterpret_cast<LPARAM>(&suggested));
    RECT now{};
    ::GetWindowRect(f.Handle(), &now);
    EXPECT_TRUE(::EqualRect(&now, &suggested));
    EXPECT_EQ(f.Dpi(), after);
    const RECT exitPx = f.imgBtnExit_n->PixelRect();
    EXPECT_EQ(exitPx.left, 476 * after / 96);
    EXPECT_EQ(exitPx.right - exitPx.left, 119 * after / 96);
    std::vector<const ui::PictureButton*> clicks;
    f.btnExit->OnClick = [&] { clicks.push_back(f.btnExit); };
    const LPARAM at = MAKELPARAM((476 + 57) * after / 96, (407 + 13) * after / 96);
    ::SendMessageW(f.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(f.Handle(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(clicks.size(), 1u);
    // Back, as a move to the first monitor would.
    RECT back{40, 30, 40 + 636 * before / 96, 30 + 457 * before / 96};
    ::SendMessageW(f.Handle(), WM_DPICHANGED, MAKEWPARAM(before, before), reinterpret_cast<LPARAM>(&back));
    RECT client{};
    ::GetClientRect(f.Handle(), &client);
    EXPECT_EQ(client.right, 636 * before / 96);
    EXPECT_EQ(client.bottom, 457 * before / 96);
}

}  // namespace
