// One move-only owner per kind of Windows handle.
#pragma once
#include <windows.h>
#include <setupapi.h>
#include <utility>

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
}  // namespace detail

using unique_hkey = unique_any<detail::hkey_traits>;
using unique_handle = unique_any<detail::handle_traits>;
using unique_hfile = unique_any<detail::file_traits>;
using unique_hmodule = unique_any<detail::hmodule_traits>;
using unique_hdevinfo = unique_any<detail::hdevinfo_traits>;
using unique_hgdiobj = unique_any<detail::hgdiobj_traits>;
using unique_hdc = unique_any<detail::hdc_traits>;

}  // namespace tarn
