#include "system/DesktopShell.h"

#include <windows.h>
#include <exdisp.h>
#include <objbase.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlobj.h>

#include "Utility/ComSecurity.h"
#include "Utility/Handles.h"
#include "Utility/LateDlls.h"

namespace {

// A VARIANT that clears itself.
struct Variant {
    VARIANT v;
    Variant() { late::VariantInit(&v); }
    explicit Variant(const wchar_t* text) {
        late::VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = late::SysAllocString(text);
    }
    ~Variant() { late::VariantClear(&v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

// Desktop window -> its shell view -> the view's automation object -> the shell
// application object of the desktop's process.
HRESULT DesktopShellDispatch(tarn::com_ptr<IShellDispatch2>& out) {
    tarn::com_ptr<IShellWindows> windows;
    HRESULT hr =
        late::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.put_void());
    if (FAILED(hr)) return hr;
    Variant location, root;
    location.v.vt = VT_I4;
    location.v.lVal = CSIDL_DESKTOP;
    long hwnd = 0;
    tarn::com_ptr<IDispatch> desktop;
    hr = windows->FindWindowSW(&location.v, &root.v, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, desktop.put());
    if (hr != S_OK || !desktop.get()) return FAILED(hr) ? hr : E_FAIL;
    tarn::com_ptr<IServiceProvider> services;
    if (FAILED(hr = desktop->QueryInterface(IID_IServiceProvider, services.put_void()))) return hr;
    tarn::com_ptr<IShellBrowser> browser;
    if (FAILED(hr = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.put_void()))) return hr;
    tarn::com_ptr<IShellView> view;
    if (FAILED(hr = browser->QueryActiveShellView(view.put()))) return hr;
    tarn::com_ptr<IDispatch> background;
    if (FAILED(hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.put_void()))) return hr;
    tarn::com_ptr<IShellFolderViewDual> folderView;
    if (FAILED(hr = background->QueryInterface(IID_IShellFolderViewDual, folderView.put_void()))) return hr;
    tarn::com_ptr<IDispatch> application;
    if (FAILED(hr = folderView->get_Application(application.put()))) return hr;
    return application->QueryInterface(IID_IShellDispatch2, out.put_void());
}

}  // namespace

bool OpenAsDesktopUser(const std::wstring& target) {
    const tarn::unique_couninitialize_call com(COINIT_APARTMENTTHREADED);
    // The desktop shell may be another user's (over-the-shoulder elevation): what it
    // hands back may bring no unmarshaler of its own. Without these settings it is
    // not called.
    if (!util::SecureComForProcess()) return false;
    tarn::com_ptr<IShellDispatch2> shell;
    if (FAILED(DesktopShellDispatch(shell))) return false;
    BSTR file = late::SysAllocString(target.c_str());
    const auto freeFile = tarn::scope_exit([&] { late::SysFreeString(file); });
    Variant parameters(L""), folder(L""), verb(L"open"), show;
    show.v.vt = VT_I4;
    show.v.lVal = SW_SHOWNORMAL;
    return file && SUCCEEDED(shell->ShellExecute(file, parameters.v, folder.v, verb.v, show.v));
}
