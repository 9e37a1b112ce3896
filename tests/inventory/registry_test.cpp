// The registry reader's edge cases and the driver-installed test on the Wine registry.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "app/DriverCheck.h"
#include "sim_pc.h"
#include "system/RegValue.h"

namespace {

const wchar_t kKey[] = L"Software\\VanticWizardTest\\RegValue";

class ReadRegValueTest : public testing::Test {
protected:
    ReadRegValueTest() : m_key(HKEY_CURRENT_USER, kKey) {}
    bool ReadText(const wchar_t* name, std::wstring* text) {
        return ReadRegValue(HKEY_CURRENT_USER, kKey, name, REG_SZ, text);
    }
    simpc::TempKey m_key;
};

// A text is read when it holds at most 126 characters, whether it is stored with
// its terminator or without (127 characters without one still fit the 255 bytes).
TEST_F(ReadRegValueTest, TextOfAtMost126CharactersIsReadWhole) {
    struct Case {
        const wchar_t* name;
        std::wstring text;
        DWORD extraBytes;  // stored after the text: 2 for its terminator, 0 for none, 1 for a stray byte
        bool readable;
    };
    const Case cases[] = {
        {L"126", std::wstring(126, L'a'), 2, true},
        {L"126 without terminator", std::wstring(126, L'a'), 0, true},
        {L"127", std::wstring(127, L'b'), 2, false},
        {L"127 without terminator", std::wstring(127, L'b'), 0, false},
        {L"127 and a stray byte", std::wstring(127, L'b'), 1, false},
        {L"empty", L"", 2, true},
    };
    for (const Case& c : cases) {
        // Windows adds the terminator to a text's size when it follows the bytes
        // given: here what follows them is none.
        const size_t size = c.text.size() * sizeof(wchar_t) + c.extraBytes;
        std::vector<BYTE> bytes(size + 4, 0xFF);
        memcpy(bytes.data(), c.text.data(), c.text.size() * sizeof(wchar_t));
        for (size_t i = c.text.size() * sizeof(wchar_t); i < size; ++i) bytes[i] = c.extraBytes == 1 ? 'x' : 0;
        m_key.SetBytes(c.name, REG_SZ, bytes.data(), static_cast<DWORD>(size));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        std::wstring text = L"unchanged";
        EXPECT_EQ(c.readable, ReadText(c.name, &text));
        EXPECT_EQ(c.readable ? c.text : L"unchanged", text);
    }
}

TEST_F(ReadRegValueTest, StoredTypeIsNotCompared) {
    m_key.SetNumber(L"two", 0x00420041);  // 'A', 'B'
    m_key.SetNumber(L"one", 0x00000041);
    m_key.SetText(L"short", L"x");  // 4 bytes with its terminator
    m_key.SetText(L"long", L"xyz");
    std::wstring text;
    ASSERT_TRUE(ReadText(L"two", &text));
    EXPECT_EQ(L"AB", text);
    ASSERT_TRUE(ReadText(L"one", &text));
    EXPECT_EQ(L"A", text);

    DWORD number = 7;
    EXPECT_FALSE(ReadRegValue(HKEY_CURRENT_USER, kKey, L"long", REG_DWORD, &number));
    EXPECT_EQ(7u, number);
    ASSERT_TRUE(ReadRegValue(HKEY_CURRENT_USER, kKey, L"short", REG_DWORD, &number));
    EXPECT_EQ(0x00000078u, number);
    ASSERT_TRUE(ReadRegValue(HKEY_CURRENT_USER, kKey, L"two", REG_DWORD, &number));
    EXPECT_EQ(0x00420041u, number);
}

TEST_F(ReadRegValueTest, MissingKeysValuesAndOtherTypesFail) {
    m_key.SetText(L"text", L"value");
    std::wstring text = L"unchanged";
    EXPECT_FALSE(ReadText(L"missing", &text));
    EXPECT_FALSE(ReadRegValue(HKEY_CURRENT_USER, L"Software\\VanticWizardTest\\Missing", L"text", REG_SZ, &text));
    EXPECT_FALSE(ReadRegValue(HKEY_CURRENT_USER, kKey, L"text", REG_EXPAND_SZ, &text));
    EXPECT_FALSE(ReadRegValue(HKEY_CURRENT_USER, kKey, L"text", REG_MULTI_SZ, &text));
    EXPECT_EQ(L"unchanged", text);
}

struct DriverCase {
    const char* name;
    const wchar_t* mfg;  // null: no "Mfg" value
    bool expected;
};

class DriverInstalledTest : public testing::TestWithParam<DriverCase> {};

TEST_P(DriverInstalledTest, JudgesTheMfgValue) {
    const std::wstring id = L"PCI\\VEN_10DE&DEV_1C82&SUBSYS_85CF1043&REV_A1\\VWTEST&0&0008";
    simpc::TempKey key(HKEY_LOCAL_MACHINE,
                       L"System\\ControlSet001\\Enum\\PCI\\VEN_10DE&DEV_1C82&SUBSYS_85CF1043&REV_A1\\VWTEST&0&0008");
    if (GetParam().mfg) key.SetText(L"Mfg", GetParam().mfg);
    EXPECT_EQ(GetParam().expected, IsDriverInstalled(id));
}

INSTANTIATE_TEST_SUITE_P(
    Mfg, DriverInstalledTest,
    testing::Values(DriverCase{"VendorValue", L"Vendor Graphics Corporation", true},
                    DriverCase{"VendorInfEntry", L"@oem12.inf,%vendor%;Vendor", true},
                    DriverCase{"StandardDisplayDriver", L"@display.inf,%std%;(Standard display types)", false},
                    DriverCase{"StdInside", L"(Standard display types) std", false},
                    DriverCase{"StdFirst", L"std display", true},
                    DriverCase{"StdInCapitals", L"@display.inf,%STD%;(Standard display types)", true},
                    DriverCase{"StdCapitalFirst", L"@display.inf,%Std%;(Standard display types)", true},
                    DriverCase{"NoValue", nullptr, false},
                    DriverCase{"LongestReadable",
                               L"Vendor Graphics Corporation "
                               L"0123456789012345678901234567890123456789012345678901234567890"
                               L"1234567890123456789012345678901234567",
                               true},
                    DriverCase{"TooLong",
                               L"Vendor Graphics Corporation "
                               L"0123456789012345678901234567890123456789012345678901234567890"
                               L"12345678901234567890123456789012345678",
                               false}),
    [](const testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

TEST(DriverInstalled, MissingDeviceKeyMeansNoDriver) {
    EXPECT_FALSE(IsDriverInstalled(L"PCI\\VEN_FFFF&DEV_FFFF\\NO&SUCH&DEVICE"));
    EXPECT_FALSE(IsDriverInstalled(std::wstring(600, L'A')));  // longer than the key path can hold
}

}  // namespace
