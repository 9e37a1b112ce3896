// The unattended command line: which tails leave the window alone, and which are
// read as what.
#include <gtest/gtest.h>

#include "app/QuietCommandLine.h"

namespace {

using quiet::Restart;

struct Row {
    const wchar_t* tail;
    bool unattended;  // no window, whatever else the tail says
    bool valid;       // read without error (else exit code 87)
    Restart restart;
    const wchar_t* log;
    const wchar_t* source = L"";
};

const Row kRows[] = {
    // The window's command lines stay the window's, "-d" included.
    {L"", false, false, Restart::No, L""},
    {L"-d", false, false, Restart::No, L""},
    {L"-d x", false, false, Restart::No, L""},
    {L"/d", false, false, Restart::No, L""},
    {L"/quite", false, false, Restart::No, L""},
    // Switches in either form and any letter case.
    {L"/quiet", true, true, Restart::No, L""},
    {L"-quiet", true, true, Restart::No, L""},
    {L"/QUIET", true, true, Restart::No, L""},
    {L"  /Quiet\t/NoRestart  ", true, true, Restart::No, L""},
    {L"/quiet /forcerestart", true, true, Restart::Force, L""},
    {L"-forcerestart -quiet", true, true, Restart::Force, L""},
    {L"/quiet /log C:\\logs\\vw.log", true, true, Restart::No, L"C:\\logs\\vw.log"},
    {L"/log \"C:\\Program Files\\vw.log\" /quiet", true, true, Restart::No, L"C:\\Program Files\\vw.log"},
    {L"/quiet /log /quiet", true, true, Restart::No, L"/quiet"},  // the argument after /log is its file
    // The deployment package's folder, as given (made full only when the run uses it).
    {L"/quiet /source .", true, true, Restart::No, L"", L"."},
    {L"-SOURCE \"C:\\Windows\\ccmcache\\1 a\" /quiet /log vw.log", true, true, Restart::No, L"vw.log",
     L"C:\\Windows\\ccmcache\\1 a"},
    {L"/quiet /source /log", true, true, Restart::No, L"", L"/log"},
    // Bad unattended command lines: 87, nothing done.
    {L"/quiet /bogus", true, false, Restart::No, L""},
    {L"/quiet extra", true, false, Restart::No, L""},
    {L"/quiet -d", true, false, Restart::No, L""},
    {L"/quiet /log", true, false, Restart::No, L""},
    {L"/quiet /log \"\"", true, false, Restart::No, L""},
    {L"/quiet /log a.log /log b.log", true, false, Restart::No, L""},
    {L"/quiet /norestart /forcerestart", true, false, Restart::No, L""},
    {L"/norestart", true, false, Restart::No, L""},
    {L"/log vw.log", true, false, Restart::No, L""},
    {L"/source .", true, false, Restart::No, L""},  // the window never takes it
    {L"/source . -d", true, false, Restart::No, L""},
    {L"/quiet /source", true, false, Restart::No, L""},
    {L"/quiet /source \"\"", true, false, Restart::No, L""},
    {L"/quiet /source a /source b", true, false, Restart::No, L""},
};

TEST(QuietCommandLine, TailsAreReadAsTheTableSays) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "tail [" << std::string(row.tail, row.tail + wcslen(row.tail)) << "]");
        EXPECT_EQ(row.unattended, quiet::IsUnattended(row.tail));
        quiet::Options options;
        options.logPath = L"untouched";
        options.sourceFolder = L"untouched";
        const bool valid = quiet::ParseCommandLine(row.tail, &options);
        EXPECT_EQ(row.valid, valid);
        if (!valid) {
            EXPECT_EQ(L"untouched", options.logPath) << "a bad command line changes nothing";
            EXPECT_EQ(L"untouched", options.sourceFolder);
            continue;
        }
        EXPECT_EQ(row.restart, options.restart);
        EXPECT_EQ(std::wstring(row.log), options.logPath);
        EXPECT_EQ(std::wstring(row.source), options.sourceFolder);
    }
}

}  // namespace
