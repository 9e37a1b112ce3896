// The ownership kit: one move-only owner per kind of Windows handle, the
// device contexts of a window and of a paint, the object selected into a DC,
// COM references and the thread's COM initialisation, and scope_exit for the
// rest. Every owner lets go on destruction, reset() and put(); release() hands
// the handle over without letting it go. System DLLs and their functions:
// Utility/SystemDlls.h.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <setupapi.h>

#include <type_traits>
#include <utility>

#include "Utility/LateDlls.h"

namespace tarn {

// Owns a value of a handle type; Traits says what "no handle" is and how to let it go.
template <typename Traits>
class unique_any {
public:
    using pointer = typename Traits::type;

    unique_any() noexcept = default;
    explicit unique_any(pointer h) noexcept : m_h(h) {}
    ~unique_any() { reset(); }

    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;
    unique_any(unique_any&& o) noexcept : m_h(o.release()) {}
    unique_any& operator=(unique_any&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }

    pointer get() const noexcept { return m_h; }
    explicit operator bool() const noexcept { return m_h != Traits::invalid(); }

    pointer release() noexcept {
        pointer h = m_h;
        m_h = Traits::invalid();
        return h;
    }
    void reset(pointer h = Traits::invalid()) noexcept {
        if (m_h != Traits::invalid()) Traits::close(m_h);
        m_h = h;
    }
    // For out-parameters: frees the current handle and gives its slot.
    pointer* put() noexcept {
        reset();
        return &m_h;
    }

private:
    pointer m_h = Traits::invalid();
};

namespace detail {
struct hkey_traits {
    using type = HKEY;
    static type invalid() noexcept { return nullptr; }
    static void close(type h) noexcept { ::RegCloseKey(h); }
};
struct handle_traits {  // kernel objects whose "none" is null (processes, threads, mutexes, tokens)
    using type = HANDLE;
    static type invalid() noexcept { return nullptr; }
    static void close(type h) noexcept { ::CloseHandle(h); }
};
struct file_traits {  // file handles, whose "none" is INVALID_HANDLE_VALUE
    using type = HANDLE;
    static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(type h) noexcept { ::CloseHandle(h); }
};
struct hmodule_traits {
    using type = HMODULE;
    static type invalid() noexcept { return nullptr; }
    static void close(type h) noexcept { ::FreeLibrary(h); }
};
struct hdevinfo_traits {
    using type = HDEVINFO;
    static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(type h) noexcept { ::SetupDiDestroyDeviceInfoList(h); }
};
struct hgdiobj_traits {
    using type = HGDIOBJ;
    static type invalid() noexcept { return nullptr; }
    static void close(type h) noexcept { ::DeleteObject(h); }
};
struct hdc_traits {  // memory device contexts made with CreateCompatibleDC
    using type = HDC;
    static type invalid() noexcept { return nullptr; }
    static void close(type h) noexcept { ::DeleteDC(h); }
};
struct hfind_traits {  // FindFirstFile searches
    using type = HANDLE;
    static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(type h) noexcept { ::FindClose(h); }
};
template <typename T>
struct hlocal_traits {  // memory that the system allocated with LocalAlloc for us
    using type = T;
    static type invalid() noexcept { return nullptr; }
    static void close(type h) noexcept { ::LocalFree(reinterpret_cast<HLOCAL>(h)); }
};
}  // namespace detail

using unique_hkey = unique_any<detail::hkey_traits>;
using unique_handle = unique_any<detail::handle_traits>;
using unique_hfile = unique_any<detail::file_traits>;
using unique_hmodule = unique_any<detail::hmodule_traits>;
using unique_hdevinfo = unique_any<detail::hdevinfo_traits>;
using unique_hgdiobj = unique_any<detail::hgdiobj_traits>;
using unique_hdc = unique_any<detail::hdc_traits>;
using unique_hfind = unique_any<detail::hfind_traits>;
// LocalFree'd memory, typed as what it holds (a security descriptor, a SID).
template <typename T = void*>
using unique_hlocal_ptr = unique_any<detail::hlocal_traits<T>>;

// The DC of a window's client area (GetDC/ReleaseDC); a null window is the screen.
class unique_hdc_window {
public:
    unique_hdc_window() noexcept = default;
    explicit unique_hdc_window(HWND hwnd) noexcept : m_hwnd(hwnd), m_dc(::GetDC(hwnd)) {}
    ~unique_hdc_window() { reset(); }
    unique_hdc_window(unique_hdc_window&& o) noexcept : m_hwnd(o.m_hwnd), m_dc(std::exchange(o.m_dc, nullptr)) {}
    unique_hdc_window& operator=(unique_hdc_window&& o) noexcept {
        if (this != &o) {
            reset();
            m_hwnd = o.m_hwnd;
            m_dc = std::exchange(o.m_dc, nullptr);
        }
        return *this;
    }
    unique_hdc_window(const unique_hdc_window&) = delete;
    unique_hdc_window& operator=(const unique_hdc_window&) = delete;
    HDC get() const noexcept { return m_dc; }
    explicit operator bool() const noexcept { return m_dc != nullptr; }
    void reset() noexcept {
        if (m_dc) ::ReleaseDC(m_hwnd, m_dc);
        m_dc = nullptr;
    }

private:
    HWND m_hwnd = nullptr;
    HDC m_dc = nullptr;
};

// A paint of a window (BeginPaint/EndPaint): ends the paint on every way out.
class unique_hdc_paint {
public:
    explicit unique_hdc_paint(HWND hwnd) noexcept : m_hwnd(hwnd), m_dc(::BeginPaint(hwnd, &m_ps)) {}
    ~unique_hdc_paint() {
        if (m_hwnd) ::EndPaint(m_hwnd, &m_ps);
    }
    unique_hdc_paint(const unique_hdc_paint&) = delete;
    unique_hdc_paint& operator=(const unique_hdc_paint&) = delete;
    HDC get() const noexcept { return m_dc; }
    const PAINTSTRUCT& paint() const noexcept { return m_ps; }

private:
    HWND m_hwnd;
    PAINTSTRUCT m_ps{};
    HDC m_dc;
};

// Puts back the object that was selected into a DC before this one.
class unique_select_object {
public:
    unique_select_object() noexcept = default;
    unique_select_object(HDC dc, HGDIOBJ object) noexcept
        : m_dc(dc), m_old(dc && object ? ::SelectObject(dc, object) : nullptr) {}
    ~unique_select_object() { reset(); }
    unique_select_object(unique_select_object&& o) noexcept : m_dc(o.m_dc), m_old(std::exchange(o.m_old, nullptr)) {}
    unique_select_object& operator=(unique_select_object&& o) noexcept {
        if (this != &o) {
            reset();
            m_dc = o.m_dc;
            m_old = std::exchange(o.m_old, nullptr);
        }
        return *this;
    }
    unique_select_object(const unique_select_object&) = delete;
    unique_select_object& operator=(const unique_select_object&) = delete;
    explicit operator bool() const noexcept { return m_old != nullptr && m_old != HGDI_ERROR; }
    void reset() noexcept {
        if (m_old && m_old != HGDI_ERROR) ::SelectObject(m_dc, m_old);
        m_old = nullptr;
    }

private:
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

// One reference to a COM object.
template <typename T>
class com_ptr {
public:
    com_ptr() noexcept = default;
    explicit com_ptr(T* p) noexcept : m_p(p) {}  // takes over a reference already held
    ~com_ptr() { reset(); }
    com_ptr(const com_ptr& o) noexcept : m_p(o.m_p) {
        if (m_p) m_p->AddRef();
    }
    com_ptr& operator=(const com_ptr& o) noexcept {
        if (o.m_p) o.m_p->AddRef();
        reset(o.m_p);
        return *this;
    }
    com_ptr(com_ptr&& o) noexcept : m_p(o.release()) {}
    com_ptr& operator=(com_ptr&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    T* release() noexcept { return std::exchange(m_p, nullptr); }
    void reset(T* p = nullptr) noexcept {
        T* old = std::exchange(m_p, p);
        if (old) old->Release();
    }
    T** put() noexcept {
        reset();
        return &m_p;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

private:
    T* m_p = nullptr;
};

// The calling thread's COM initialisation, undone when the owner goes; a
// failed one is not undone. Result() tells how it went.
class unique_couninitialize_call {
public:
    explicit unique_couninitialize_call(DWORD flags) noexcept : m_hr(late::CoInitializeEx(nullptr, flags)) {}
    ~unique_couninitialize_call() {
        if (SUCCEEDED(m_hr)) late::CoUninitialize();
    }
    unique_couninitialize_call(const unique_couninitialize_call&) = delete;
    unique_couninitialize_call& operator=(const unique_couninitialize_call&) = delete;
    HRESULT Result() const noexcept { return m_hr; }
    bool Succeeded() const noexcept { return SUCCEEDED(m_hr); }
    // Keeps the initialisation to the end of the thread.
    void release() noexcept { m_hr = E_FAIL; }

private:
    HRESULT m_hr;
};

// Runs `f` when it goes out of scope, unless released.
template <typename F>
class scope_exit_t {
public:
    explicit scope_exit_t(F f) noexcept : m_f(std::move(f)) {}
    ~scope_exit_t() {
        if (m_armed) m_f();
    }
    scope_exit_t(scope_exit_t&& o) noexcept : m_f(std::move(o.m_f)), m_armed(std::exchange(o.m_armed, false)) {}
    scope_exit_t(const scope_exit_t&) = delete;
    scope_exit_t& operator=(const scope_exit_t&) = delete;
    scope_exit_t& operator=(scope_exit_t&&) = delete;
    void release() noexcept { m_armed = false; }

private:
    F m_f;
    bool m_armed = true;
};
template <typename F>
[[nodiscard]] scope_exit_t<F> scope_exit(F f) noexcept {
    return scope_exit_t<F>(std::move(f));
}

}  // namespace tarn
