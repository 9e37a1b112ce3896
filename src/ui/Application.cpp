#include "ui/Application.h"

#include <windows.h>
#include <objbase.h>

#include <exception>

#include "Utility/ComSecurity.h"
#include "Utility/LateDlls.h"
#include "Utility/MessagePump.h"
#include "ui/Form.h"

namespace ui {

Product Application::s_product;
Form* Application::s_mainForm = nullptr;
std::vector<std::function<void()>> Application::s_putOff;

bool Application::Initialize(const Product& product) {
    SetProduct(product);
    return InitializeCom();
}

bool Application::InitializeCom() {
    // The user-interface thread's COM apartment lasts until the process ends:
    // this is its only initialisation, and the process end is its uninitialise.
    static const HRESULT hr = late::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // The process's COM security comes before any interface is handed across:
    // before a screen reader's first request, before the desktop shell is called.
    if (SUCCEEDED(hr)) util::SecureComForProcess();
    return SUCCEEDED(hr);
}

void Application::Run() {
    if (!s_mainForm) return;
    s_mainForm->Show();
    util::Pump(util::Reentrancy::Dispatch, nullptr, INFINITE);  // until the main form's close ends the loop
}

void Application::RunPutOffWork() {
    std::vector<std::function<void()>> work;
    work.swap(s_putOff);
    for (auto& w : work) {
        try {
            w();
        } catch (...) {
            ShowCurrentException();
            ::PostQuitMessage(0);
            return;
        }
    }
}

void Application::ShowException(const std::wstring& message) {
    HWND owner = s_mainForm && s_mainForm->Visible() ? s_mainForm->Handle() : nullptr;
    ::MessageBoxW(owner, message.c_str(), Title(), MB_OK | MB_ICONERROR);
}

void Application::ShowCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        const std::string what = e.what();
        ShowException(std::wstring(what.begin(), what.end()));
    } catch (...) {
        ShowException(L"");
    }
}

void ShowMessage(const std::wstring& text) {
    Form* main = Application::MainForm();
    HWND owner = main && main->Visible() ? main->Handle() : nullptr;
    ::MessageBoxW(owner, text.c_str(), Application::Title(), MB_OK);
}

}  // namespace ui
