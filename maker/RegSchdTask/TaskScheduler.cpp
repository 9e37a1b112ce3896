#include "TaskScheduler.h"

#include <sddl.h>
#include <taskschd.h>

#include <cwchar>
#include <vector>

#include "TaskCommand.h"

namespace regschd {
namespace {

// Owns one interface reference.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (m_p) m_p->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    T** put() {
        if (m_p) m_p->Release();
        m_p = nullptr;
        return &m_p;
    }

private:
    T* m_p = nullptr;
};

// Owns a BSTR.
class Bstr {
public:
    explicit Bstr(const std::wstring& s) : m_b(::SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~Bstr() { ::SysFreeString(m_b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return m_b; }

private:
    BSTR m_b;
};

HRESULT RootFolder(ComRef<ITaskFolder>& folder) {
    ComRef<ITaskService> service;
    HRESULT hr = ::CoCreateInstance(__uuidof(TaskScheduler), nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITaskService),
                                    reinterpret_cast<void**>(service.put()));
    if (FAILED(hr)) return hr;
    VARIANT empty;
    ::VariantInit(&empty);
    hr = service->Connect(empty, empty, empty, empty);
    if (FAILED(hr)) return hr;
    Bstr root(L"\\");
    return service->GetFolder(root.get(), folder.put());
}

}  // namespace

HRESULT RegisterTaskXml(const std::wstring& name, const std::wstring& xml) {
    ComRef<ITaskFolder> folder;
    HRESULT hr = RootFolder(folder);
    if (FAILED(hr)) return hr;
    Bstr bname(name), bxml(xml);
    VARIANT empty, sddl;
    ::VariantInit(&empty);
    ::VariantInit(&sddl);
    sddl.vt = VT_BSTR;
    sddl.bstrVal = ::SysAllocString(kTaskSddl);
    ComRef<IRegisteredTask> task;
    hr = folder->RegisterTask(bname.get(), bxml.get(), TASK_CREATE_OR_UPDATE, empty, empty,
                              TASK_LOGON_INTERACTIVE_TOKEN, sddl, task.put());
    ::VariantClear(&sddl);
    return hr;
}

HRESULT DeleteTask(const std::wstring& name) {
    ComRef<ITaskFolder> folder;
    HRESULT hr = RootFolder(folder);
    if (FAILED(hr)) return hr;
    Bstr bname(name);
    hr = folder->DeleteTask(bname.get(), 0);
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) return S_OK;
    return hr;
}

std::wstring CurrentUserSid() {
    struct Token {  // owns the process token
        HANDLE h = nullptr;
        ~Token() {
            if (h) ::CloseHandle(h);
        }
    } token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token.h)) return {};
    DWORD size = 0;
    ::GetTokenInformation(token.h, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token.h, TokenUser, buffer.data(), size, &size)) return {};
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
    std::wstring result = text;
    ::LocalFree(text);
    return result;
}

std::wstring EndBoundaryAfter(const FILETIME& nowUtc, int days) {
    ULARGE_INTEGER t;
    t.LowPart = nowUtc.dwLowDateTime;
    t.HighPart = nowUtc.dwHighDateTime;
    t.QuadPart += static_cast<ULONGLONG>(days) * 24 * 60 * 60 * 10000000ULL;
    const FILETIME end{t.LowPart, t.HighPart};
    SYSTEMTIME st{};
    if (!::FileTimeToSystemTime(&end, &st)) return std::wstring();
    wchar_t text[32];
    swprintf(text, 32, L"%04u-%02u-%02uT%02u:%02u:%02uZ", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond);
    return text;
}

}  // namespace regschd
