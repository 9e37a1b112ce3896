// The log class on the real file system: its file format and its open/close rules.
#include <gtest/gtest.h>

#include "Utility/LogHelp.h"
#include "child_process.h"
#include "sim_pc.h"

namespace {

class LogHelpTest : public testing::Test {
protected:
    LogHelpTest() : m_dir(vwtest::TempDir(L"inventory")), m_path(m_dir + L"\\Gpu.log") {}
    ~LogHelpTest() override { vwtest::RemoveTree(m_dir); }
    std::wstring m_dir, m_path;
};

TEST_F(LogHelpTest, WritesOneLatin1BytePerCharacterAndCrLfPerLineFeed) {
    tarn::LogHelpW log;
    EXPECT_FALSE(log.IsOpen());
    ASSERT_TRUE(log.Create(m_path));
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ("", vwtest::ReadBytes(m_path));  // no byte-order mark, no header

    EXPECT_TRUE(log.Print(L"Gpu BusNum is: %d\n", -3));
    EXPECT_TRUE(log.Print(L"%s|%s", L"caf\u00e9 \u00ff", L"\u20ac\u4e2d\n\n"));
    EXPECT_TRUE(log.Print(L"100%%\n"));
    EXPECT_EQ(std::string("Gpu BusNum is: -3\r\ncaf\xe9 \xff|??\r\n\r\n100%\r\n"), vwtest::ReadBytes(m_path));
}

// Create makes a new file only: a file that appeared meanwhile (between the
// wizard's existence test and its Create) is never emptied; Open attaches to it.
TEST_F(LogHelpTest, CreateNeverEmptiesAnExistingFileAndOpenKeepsIt) {
    ASSERT_TRUE(vwtest::WriteBytes(m_path, "old"));
    tarn::LogHelpW log;
    EXPECT_FALSE(log.Create(m_path));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ("old", vwtest::ReadBytes(m_path));
    ASSERT_TRUE(log.Open(m_path));
    EXPECT_EQ("old", vwtest::ReadBytes(m_path));
    ASSERT_TRUE(log.Print(L"new"));
    EXPECT_EQ("oldnew", vwtest::ReadBytes(m_path));
}

TEST_F(LogHelpTest, FilesThatCannotBeOpenedLeaveTheLogNotOpen) {
    tarn::LogHelpW log;
    EXPECT_FALSE(log.Open(m_path));  // missing
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.Create(m_dir + L"\\no such folder\\Gpu.log"));
    EXPECT_FALSE(log.Create(m_dir));  // a folder
    EXPECT_FALSE(log.IsOpen());

    ASSERT_TRUE(vwtest::WriteBytes(m_path, "ro"));
    SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(log.Open(m_path));
    EXPECT_FALSE(log.Create(m_path));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ("ro", vwtest::ReadBytes(m_path));
}

TEST_F(LogHelpTest, VanishedFileIsNotMadeAgain) {
    tarn::LogHelpW log;
    ASSERT_TRUE(log.Create(m_path));
    ASSERT_TRUE(DeleteFileW(m_path.c_str()));
    EXPECT_FALSE(log.Print(L"lost\n"));
    EXPECT_FALSE(vwtest::Exists(m_path));
    EXPECT_TRUE(log.IsOpen());
}

TEST_F(LogHelpTest, HardLinksAreRefusedEvenAfterTheLogWasAttached) {
    const std::wstring target = m_dir + L"\\target.txt";
    ASSERT_TRUE(vwtest::WriteBytes(target, "target"));
    const std::wstring link = m_dir + L"\\link.log";
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), target.c_str(), nullptr));
    tarn::LogHelpW log;
    EXPECT_FALSE(log.Open(link));
    EXPECT_FALSE(log.Create(link));  // and not emptied through the link either
    EXPECT_EQ("target", vwtest::ReadBytes(target));

    // Attached to a plain file that someone then replaces with a link.
    ASSERT_TRUE(log.Create(m_path));
    ASSERT_TRUE(DeleteFileW(m_path.c_str()));
    ASSERT_TRUE(CreateHardLinkW(m_path.c_str(), target.c_str(), nullptr));
    EXPECT_FALSE(log.Print(L"through the link\n"));
    EXPECT_EQ("target", vwtest::ReadBytes(target));
}

TEST_F(LogHelpTest, MisuseIsReportedWithModuleAndLine) {
    tarn::LogHelpW log;
    EXPECT_DEATH(log.Print(L"x"),
                 "Assertion failed: IsOpen\\(\\), file include\\\\tarn\\\\Utility\\\\Source\\\\LogHelp, line 199");
    ASSERT_TRUE(log.Create(m_path));
    EXPECT_DEATH(log.Create(m_path), "Assertion failed: !IsOpen\\(\\), file .*LogHelp, line 142");
    EXPECT_DEATH(log.Open(m_path), "Assertion failed: !IsOpen\\(\\), file .*LogHelp, line 163");
}

}  // namespace
