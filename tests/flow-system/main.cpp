#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "app/MainForm.h"
#include "app/WarningDlg.h"
#include "flow_system.h"

int ChildScenario(const char* name);  // power_test.cpp

namespace flowsys {

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

std::vector<std::wstring> ReadLines(const std::wstring& path) {
    std::vector<std::wstring> lines;
    HANDLE f = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return lines;
    std::string bytes;
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(f, buf, sizeof(buf), &n, nullptr) && n) bytes.append(buf, n);
    ::CloseHandle(f);
    std::wstring text(bytes.size(), L'\0');
    text.resize(static_cast<size_t>(::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                          &text[0], static_cast<int>(text.size()))));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::wstring> WaitForLines(const std::wstring& path, size_t count, DWORD ms) {
    const DWORD until = ::GetTickCount() + ms;
    std::vector<std::wstring> lines = ReadLines(path);
    while (lines.size() < count && static_cast<LONG>(until - ::GetTickCount()) > 0) {
        ::Sleep(50);
        lines = ReadLines(path);
    }
    return lines;
}

DWORD RunChild(const char* scenario, HANDLE token) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" --child=" + std::wstring(scenario, scenario + strlen(scenario));
    STARTUPINFOW si{sizeof(si)};
    PROCESS_INFORMATION pi{};
    const BOOL ok = token ? ::CreateProcessAsUserW(token, nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                                                   nullptr, &si, &pi)
                          : ::CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    if (!ok) return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFF;
    if (::WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    return code;
}

}  // namespace flowsys

int main(int argc, char** argv) {
    const char kChild[] = "--child=";
    if (argc == 2 && std::strncmp(argv[1], kChild, sizeof(kChild) - 1) == 0)
        return ChildScenario(argv[1] + sizeof(kChild) - 1);
    ui::Application::Initialize();
    // The wizard's forms, made the way start-up makes them; nothing is shown.
    frm_Main = new Tfrm_Main();
    ui::Application::SetMainForm(frm_Main);
    frmWarning = new TfrmWarning(frm_Main);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
