// The translation loop of TranslateText against a recording language library
// (KsMultiLang.dll beside this program), and the loading rules of the library,
// each played by a copy of this program in a folder of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "imports.h"
#include "lang/KsMultiLangDll.h"
#include "system/StartedFiles.h"

using namespace vwtest;

namespace {

const wchar_t kSource[] = L"Step 2. Enable iGPU function.";

// The recording library's own exports.
struct Recorder {
    void(WINAPI* setAnswer)(int mode, int length);
    int(WINAPI* callCount)();
    int(WINAPI* call)(int index, wchar_t* text, int capacity);
};

enum Answer { kEcho = 0, kLength = 1, kNeverFits = 2, kFailure = 3 };

class TranslateLoop : public ::testing::Test {
protected:
    void SetUp() override {
        TranslateText(L"");  // loads the library
        HMODULE lib = ::GetModuleHandleW(L"KsMultiLang.dll");
        ASSERT_NE(nullptr, lib) << "the recording KsMultiLang.dll must lie beside the test program";
        m_rec.setAnswer = reinterpret_cast<decltype(m_rec.setAnswer)>(::GetProcAddress(lib, "RecorderSetAnswer"));
        m_rec.callCount = reinterpret_cast<decltype(m_rec.callCount)>(::GetProcAddress(lib, "RecorderCallCount"));
        m_rec.call = reinterpret_cast<decltype(m_rec.call)>(::GetProcAddress(lib, "RecorderCall"));
        ASSERT_TRUE(m_rec.setAnswer && m_rec.callCount && m_rec.call) << "not the recording library";
    }
    void Answer(Answer mode, int length = 0) { m_rec.setAnswer(mode, length); }
    std::vector<int> Capacities() {
        std::vector<int> caps;
        wchar_t text[256];
        for (int i = 0; i < m_rec.callCount(); ++i) caps.push_back(m_rec.call(i, text, 256));
        return caps;
    }
    std::vector<std::wstring> Texts() {
        std::vector<std::wstring> texts;
        wchar_t text[256];
        for (int i = 0; i < m_rec.callCount(); ++i) {
            m_rec.call(i, text, 256);
            texts.push_back(text);
        }
        return texts;
    }
    // What the recorder writes in call `index` (0-based): its letter, `length` times.
    static std::wstring Filled(int index, int length) {
        return std::wstring(length, static_cast<wchar_t>(L'a' + index % 26));
    }

    Recorder m_rec{};
};

TEST_F(TranslateLoop, OffersOneMoreKilocharacterUntilTheTextFitsAndTakesTheLastBuffer) {
    const struct {
        int length;
        std::vector<int> capacities;
    } cases[] = {
        {0, {1024}},          {1022, {1024}},
        {1023, {1024, 2048}},  // capacity - 1 counts as possibly cut
        {2046, {1024, 2048}}, {3000, {1024, 2048, 3072}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("translation of " + std::to_string(c.length) + " characters");
        Answer(kLength, c.length);
        const std::wstring result = TranslateText(kSource);
        EXPECT_EQ(c.capacities, Capacities());
        EXPECT_EQ(std::vector<std::wstring>(c.capacities.size(), kSource), Texts());
        EXPECT_TRUE(result == Filled(static_cast<int>(c.capacities.size()) - 1, c.length))
            << "length " << result.size() << ", first character "
            << (result.empty() ? '-' : static_cast<char>(result[0]));
    }
}

TEST_F(TranslateLoop, StopsAtTheCeilingWithWhatTheLastBufferHolds) {
    Answer(kNeverFits);
    const std::wstring result = TranslateText(kSource);
    const std::vector<int> caps = Capacities();
    ASSERT_EQ(static_cast<size_t>(KsMultiLangDll::kCapacityCeiling / KsMultiLangDll::kCapacityStep), caps.size());
    for (size_t i = 0; i < caps.size(); ++i) ASSERT_EQ(static_cast<int>(i + 1) * 1024, caps[i]);
    EXPECT_EQ(KsMultiLangDll::kCapacityCeiling, caps.back());
    EXPECT_TRUE(result == Filled(static_cast<int>(caps.size()) - 1, KsMultiLangDll::kCapacityCeiling - 1))
        << "length " << result.size();
}

// What the user is shown when the library cannot translate: English.
const wchar_t kMemo1English[] =
    L"* Vanticore Tandro Zeta Supports NVIDIA\u00AE GF4xx/5xx series and AMD\u00AE HD5xxx/6xxx series graphics cards.";

TEST_F(TranslateLoop, NegativeResultGivesTheEnglishTextKeysIncluded) {
    Answer(kFailure);
    EXPECT_EQ(kSource, TranslateText(kSource));
    EXPECT_EQ(std::vector<int>{1024}, Capacities());
    EXPECT_EQ(L"OK", TranslateText(L"OK-btn"));
    EXPECT_EQ(kMemo1English, TranslateText(L"Memo1"));
    EXPECT_EQ(L"", TranslateText(L""));
}

TEST_F(TranslateLoop, EveryCallReachesTheLibraryEmptyTextsAndRepeatsIncluded) {
    Answer(kEcho);
    EXPECT_EQ(L"translated:", TranslateText(L""));
    EXPECT_EQ(L"translated:Exit", TranslateText(L"Exit"));
    EXPECT_EQ(L"translated:Exit", TranslateText(L"Exit"));
    EXPECT_EQ((std::vector<std::wstring>{L"", L"Exit", L"Exit"}), Texts());
}

// ---------------------------------------------------------------- loading

// A copy of this program that translates kSource once and prints the result.
class LoadingRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program_.CopyIn(OwnFolder() + L"lang_tests.exe", L"lang_tests.exe")); }
    // The child translates kSource, then each of `more`.
    void Run(LaunchOptions options, const std::wstring& more = L"") {
        options.captureOutput = true;
        ASSERT_TRUE(child_.Start(Quoted(program_ / L"lang_tests.exe") + L" --child-translate" + more, options));
        ASSERT_TRUE(child_.Finish(20000)) << "the child hangs (a message box?)";
    }
    TempFolder program_{L"lang"};
    Child child_;
};

// "Step 2. Enable iGPU function." as the child prints it.
const char kSourceLine[] = "text=Step 2. Enable iGPU function.\n";

TEST_F(LoadingRun, LibraryOnlyInTheCurrentFolderOrOnThePathIsNotLoaded) {
    TempFolder current(L"lang-cwd");
    ASSERT_TRUE(current.CopyIn(OwnFolder() + L"KsMultiLang.dll", L"KsMultiLang.dll"));
    wchar_t path[4096] = {};
    ::GetEnvironmentVariableW(L"PATH", path, 4096);
    Run({current.Path(), {{L"PATH", current.Path() + L";" + path}}});
    EXPECT_EQ(0u, child_.ExitCode());
    EXPECT_EQ(kSourceLine, child_.Out());
}

TEST_F(LoadingRun, AbsentLibraryGivesTheEnglishTextsKeysIncludedAndWritesNothing) {
    Run({program_.Path(), {}}, L" OK-btn Memo1");
    EXPECT_EQ(0u, child_.ExitCode());
    EXPECT_EQ(std::string(kSourceLine) + "text=OK\n" +
                  "text=* Vanticore Tandro Zeta Supports NVIDIA\xC2\xAE GF4xx/5xx series and AMD\xC2\xAE "
                  "HD5xxx/6xxx series graphics cards.\n",
              child_.Out());
    EXPECT_EQ("", child_.Err());
    EXPECT_EQ(std::vector<std::wstring>{L"lang_tests.exe"}, program_.Files());
}

// A library that needs a DLL of its own at load time finds it beside itself, but
// not in the current folder, where anyone may have put it.
class CompanionRun : public LoadingRun {
protected:
    void SetUp() override {
        LoadingRun::SetUp();
        ASSERT_TRUE(program_.CopyIn(built_ + L"KsMultiLang.dll", L"KsMultiLang.dll"));
    }
    const std::wstring built_ = OwnFolder() + L"needs-companion\\";
    TempFolder current_{L"lang-cwd"};
};

TEST_F(CompanionRun, LibraryFindsTheDllItNeedsBesideItself) {
    ASSERT_TRUE(program_.CopyIn(built_ + L"KsLangRes.dll", L"KsLangRes.dll"));
    Run({current_.Path(), {}});
    EXPECT_EQ(0u, child_.ExitCode());
    EXPECT_EQ("text=companion:Step 2. Enable iGPU function.\n", child_.Out());
}

TEST_F(CompanionRun, DllTheLibraryNeedsIsNotTakenFromTheCurrentFolder) {
    ASSERT_TRUE(current_.CopyIn(built_ + L"KsLangRes.dll", L"KsLangRes.dll"));
    Run({current_.Path(), {}});
    EXPECT_EQ(0u, child_.ExitCode());
    EXPECT_EQ(kSourceLine, child_.Out());
}

TEST_F(LoadingRun, LibraryBesideTheProgramIsLoadedByItsFullPath) {
    ASSERT_TRUE(program_.CopyIn(OwnFolder() + L"KsMultiLang.dll", L"KsMultiLang.dll"));
    TempFolder elsewhere(L"lang-elsewhere");
    Run({elsewhere.Path(), {}});
    EXPECT_EQ(0u, child_.ExitCode());
    EXPECT_EQ("text=translated:Step 2. Enable iGPU function.\n", child_.Out());
}

// After start-up the library is loaded by the path its held file's handle gives:
// the program folder's path may lead elsewhere by now (a junction on the way,
// retargeted since the folder was held). Here the held folder lies elsewhere than
// the program's own path leads, as after such a change (Wine makes no junctions).
TEST_F(LoadingRun, TheHeldLibraryIsLoadedNotWhatTheFoldersPathLeadsToSinceTheHold) {
    ASSERT_TRUE(program_.CopyIn(OwnFolder() + L"KsMultiLang.dll", L"KsMultiLang.dll"));  // "translated:"
    TempFolder held(L"lang-held");
    ASSERT_TRUE(held.CopyIn(OwnFolder() + L"lang_tests.exe", L"lang_tests.exe"));
    ASSERT_TRUE(held.CopyIn(OwnFolder() + L"needs-companion\\KsMultiLang.dll", L"KsMultiLang.dll"));  // "companion:"
    ASSERT_TRUE(held.CopyIn(OwnFolder() + L"needs-companion\\KsLangRes.dll", L"KsLangRes.dll"));
    const std::string folder = Narrow(held.Path());
    for (const char* windows : {"", " --xp"}) {
        SCOPED_TRACE(*windows ? "Windows XP: through a mapped view of the file" : "the final path of the file");
        Child child;
        ASSERT_TRUE(child.Start(Quoted(program_ / L"lang_tests.exe") + L" --child-translate --hold=" +
                                    std::wstring(folder.begin(), folder.end()) +
                                    std::wstring(windows, windows + std::strlen(windows)),
                                {program_.Path(), {}, true}));
        ASSERT_TRUE(child.Finish(20000));
        EXPECT_EQ(0u, child.ExitCode());
        EXPECT_EQ("text=companion:Step 2. Enable iGPU function.\n", child.Out());
    }
}

TEST_F(LoadingRun, LibraryWithoutBothExportsEndsTheProgramWithTheAssertionReport) {
    ASSERT_TRUE(program_.CopyIn(OwnFolder() + L"no-export\\KsMultiLang.dll", L"KsMultiLang.dll"));
    Run({program_.Path(), {}});
    EXPECT_NE(0u, child_.ExitCode());
    EXPECT_EQ("", child_.Out()) << "the program must end before any text is shown";
    EXPECT_NE(std::string::npos, child_.Err().find("m_pKsTranslateStr != NULL && m_pKsGetLangName != NULL"))
        << child_.Err();
    EXPECT_NE(std::string::npos, child_.Err().find("KsMultiLangDll")) << child_.Err();
}

TEST_F(LoadingRun, WithoutAnErrorStreamTheAssertionReportIsAMessageBox) {
    ASSERT_TRUE(program_.CopyIn(OwnFolder() + L"no-export\\KsMultiLang.dll", L"KsMultiLang.dll"));
    LaunchOptions options{program_.Path(), {}};
    options.noStdHandles = true;  // a windowed program started from the desktop
    ASSERT_TRUE(child_.Start(Quoted(program_ / L"lang_tests.exe") + L" --child-translate", options));
    const HWND box = WaitForWindow([&] { return MessageBoxOf(child_.Pid()); }, 20000);
    ASSERT_NE(nullptr, box) << "no report shown";
    wchar_t buffer[2048] = {};
    ::GetDlgItemTextW(box, 0xFFFF, buffer, 2048);  // the message box's text control
    const std::wstring text = buffer;
    EXPECT_NE(std::wstring::npos, text.find(L"m_pKsTranslateStr != NULL && m_pKsGetLangName != NULL")) << text;
    EXPECT_NE(std::wstring::npos, text.find(L"KsMultiLangDll")) << text;
    EXPECT_FALSE(child_.WaitExit(300)) << "the program ended before the user saw the report";
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(child_.WaitExit(10000));
    EXPECT_EQ(3u, child_.ExitCode());
    EXPECT_EQ(nullptr, MessageBoxOf(child_.Pid()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child-translate") {
        _setmode(_fileno(stdout), _O_BINARY);
        int i = 2;
        for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
            const std::string option = argv[i];
            if (option.compare(0, 7, "--hold=") == 0) {  // holds that folder as the program's, as start-up does
                const std::string folder = option.substr(7);
                if (!started::HoldFolder(std::wstring(folder.begin(), folder.end()), L"lang_tests.exe")) return 4;
            } else if (option == "--xp") {
                // Windows XP and Server 2003: no final-path look-up.
                if (!vwtest::HideFunction("GetFinalPathNameByHandleW")) return 5;
            }
        }
        std::vector<std::wstring> sources{kSource};
        for (; i < argc; ++i) sources.emplace_back(argv[i], argv[i] + std::strlen(argv[i]));
        for (const std::wstring& source : sources) {
            const std::wstring text = TranslateText(source.c_str());
            std::string utf8(text.size() * 3 + 1, '\0');
            utf8.resize(
                static_cast<size_t>(::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                                          &utf8[0], static_cast<int>(utf8.size()), nullptr, nullptr)));
            std::printf("text=%s\n", utf8.c_str());
        }
        std::fflush(stdout);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
