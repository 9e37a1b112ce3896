#include "system/DesktopShell.h"

#include <windows.h>
#include <exdisp.h>
#include <objbase.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlobj.h>

namespace {

// Owns one interface reference.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (m_p) m_p->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    void** put() {
        if (m_p) m_p->Release();
        m_p = nullptr;
        return reinterpret_cast<void**>(&m_p);
    }
    T** put_typed() { return reinterpret_cast<T**>(put()); }

private:
    T* m_p = nullptr;
};

// A VARIANT that clears itself.
struct Variant {
    VARIANT v;
    Variant() { ::VariantInit(&v); }
    explicit Variant(const wchar_t* text) {
        ::VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = ::SysAllocString(text);
    }
    ~Variant() { ::VariantClear(&v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

// Desktop window -> its shell view -> the view's automation object -> the shell
// application object of the desktop's process.
HRESULT DesktopShellDispatch(ComPtr<IShellDispatch2>& out) {
    ComPtr<IShellWindows> windows;
    HRESULT hr = ::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                    windows.put());
    if (FAILED(hr)) return hr;
    Variant location, root;
    location.v.vt = VT_I4;
    location.v.lVal = CSIDL_DESKTOP;
    long hwnd = 0;
    ComPtr<IDispatch> desktop;
    hr = windows->FindWindowSW(&location.v, &root.v, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH,
                               desktop.put_typed());
    if (hr != S_OK || !desktop.get()) return FAILED(hr) ? hr : E_FAIL;
    ComPtr<IServiceProvider> services;
    if (FAILED(hr = desktop->QueryInterface(IID_IServiceProvider, services.put()))) return hr;
    ComPtr<IShellBrowser> browser;
    if (FAILED(hr = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.put()))) return hr;
    ComPtr<IShellView> view;
    if (FAILED(hr = browser->QueryActiveShellView(view.put_typed()))) return hr;
    ComPtr<IDispatch> background;
    if (FAILED(hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.put()))) return hr;
    ComPtr<IShellFolderViewDual> folderView;
    if (FAILED(hr = background->QueryInterface(IID_IShellFolderViewDual, folderView.put()))) return hr;
    ComPtr<IDispatch> application;
    if (FAILED(hr = folderView->get_Application(application.put_typed()))) return hr;
    return application->QueryInterface(IID_IShellDispatch2, out.put());
}

}  // namespace

bool OpenAsDesktopUser(const std::wstring& target) {
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool opened = false;
    {
        ComPtr<IShellDispatch2> shell;
        if (SUCCEEDED(DesktopShellDispatch(shell))) {
            BSTR file = ::SysAllocString(target.c_str());
            Variant parameters(L""), folder(L""), verb(L"open"), show;
            show.v.vt = VT_I4;
            show.v.lVal = SW_SHOWNORMAL;
            opened = file && SUCCEEDED(shell->ShellExecute(file, parameters.v, folder.v, verb.v, show.v));
            ::SysFreeString(file);
        }
    }
    if (SUCCEEDED(init)) ::CoUninitialize();
    return opened;
}
