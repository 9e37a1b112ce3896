// The owners of the ownership kit, one table row per handle kind: a handle is
// let go exactly when its owner is reset, put, assigned over or destroyed, and
// never after release().
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "Utility/SystemDlls.h"
#include "Utility/Handles.h"
#include "imports.h"

namespace {

// A handle kind: how to make one, and whether one is still open.
struct EventKind {
    using Owner = tarn::unique_handle;
    static HANDLE Make() { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    static bool Open(HANDLE h) {
        DWORD flags = 0;
        return ::GetHandleInformation(h, &flags) != FALSE;
    }
};
struct FileKind {
    using Owner = tarn::unique_hfile;
    static HANDLE Make() {
        wchar_t temp[MAX_PATH] = {}, path[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        ::GetTempFileNameW(temp, L"vw", 0, path);
        return ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }
    static bool Open(HANDLE h) { return EventKind::Open(h); }
};
struct FindKind {
    using Owner = tarn::unique_hfind;
    static HANDLE Make() {
        WIN32_FIND_DATAW fd;
        return ::FindFirstFileW((util::SystemFolder() + L"*").c_str(), &fd);
    }
    static bool Open(HANDLE h) {
        WIN32_FIND_DATAW fd;
        return ::FindNextFileW(h, &fd) || ::GetLastError() != ERROR_INVALID_HANDLE;
    }
};
struct LocalKind {
    using Owner = tarn::unique_hlocal_ptr<HLOCAL>;
    static HLOCAL Make() { return ::LocalAlloc(LMEM_MOVEABLE, 16); }
    static bool Open(HLOCAL h) { return ::LocalFlags(h) != LMEM_INVALID_HANDLE; }
};
struct KeyKind {
    using Owner = tarn::unique_hkey;
    static HKEY Make() {
        HKEY key = nullptr;
        ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key);
        return key;
    }
    static bool Open(HKEY h) {
        return ::RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr) == ERROR_SUCCESS;
    }
};
struct GdiKind {
    using Owner = tarn::unique_hgdiobj;
    static HGDIOBJ Make() { return ::CreateSolidBrush(RGB(1, 2, 3)); }
    static bool Open(HGDIOBJ h) { return ::GetObjectType(h) != 0; }
};
struct DcKind {
    using Owner = tarn::unique_hdc;
    static HDC Make() { return ::CreateCompatibleDC(nullptr); }
    static bool Open(HDC h) { return ::GetObjectType(h) != 0; }
};

template <typename Kind>
class Owners : public ::testing::Test {};
using Kinds = ::testing::Types<EventKind, FileKind, FindKind, LocalKind, KeyKind, GdiKind, DcKind>;
TYPED_TEST_SUITE(Owners, Kinds);

TYPED_TEST(Owners, MoveResetPutAndRelease) {
    using Kind = TypeParam;
    using Owner = typename Kind::Owner;
    const auto h = Kind::Make();
    ASSERT_TRUE(Owner(h)) << "made no handle";  // the temporary lets it go
    EXPECT_FALSE(Kind::Open(h)) << "destroyed, yet open";

    // Move: the handle goes along, the source is left empty.
    Owner a(Kind::Make());
    const auto held = a.get();
    Owner b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(held, b.get());
    Owner c;
    c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_TRUE(Kind::Open(held));

    // Assigning over a held handle lets the old one go.
    c = Owner(Kind::Make());
    EXPECT_FALSE(Kind::Open(held)) << "assigned over, yet open";

    // reset: lets go; put: lets go and gives the slot for a new one.
    const auto second = c.get();
    c.reset();
    EXPECT_FALSE(c);
    EXPECT_FALSE(Kind::Open(second)) << "reset, yet open";
    Owner d(Kind::Make());
    const auto third = d.get();
    *d.put() = Kind::Make();
    EXPECT_FALSE(Kind::Open(third)) << "put, yet open";
    EXPECT_TRUE(d);

    // release: hands the handle over without letting it go.
    const auto fourth = d.get();
    EXPECT_EQ(fourth, d.release());
    EXPECT_FALSE(d);
    EXPECT_TRUE(Kind::Open(fourth)) << "released, yet closed";
    Owner(fourth).reset();
}

// A COM object that counts its references.
struct Counted : IUnknown {
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

TEST(ComPtr, CopiesAddAReferenceMovesAndResetsGiveTheirsBack) {
    Counted object;
    {
        tarn::com_ptr<IUnknown> a(&object);  // takes over the first reference
        EXPECT_EQ(1u, object.refs);
        tarn::com_ptr<IUnknown> b = a;
        EXPECT_EQ(2u, object.refs);
        tarn::com_ptr<IUnknown> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(2u, object.refs);
        c.reset();
        EXPECT_EQ(1u, object.refs);
        *c.put() = &object;
        object.AddRef();
        EXPECT_EQ(2u, object.refs);
        c.put();
        EXPECT_EQ(1u, object.refs) << "put let the held reference go";
        IUnknown* raw = a.release();
        EXPECT_EQ(&object, raw);
        EXPECT_EQ(1u, object.refs);
        a.reset(raw);
    }
    EXPECT_EQ(0u, object.refs);
}

TEST(ScopeExit, RunsOnceOnLeavingUnlessReleased) {
    int runs = 0;
    {
        auto guard = tarn::scope_exit([&] { ++runs; });
        auto moved = std::move(guard);
    }
    EXPECT_EQ(1, runs);
    {
        auto guard = tarn::scope_exit([&] { ++runs; });
        guard.release();
    }
    EXPECT_EQ(1, runs);
}

TEST(SelectObject, PutsBackWhatWasSelectedBefore) {
    tarn::unique_hdc dc(::CreateCompatibleDC(nullptr));
    tarn::unique_hgdiobj brush(::CreateSolidBrush(RGB(4, 5, 6)));
    const HGDIOBJ before = ::GetCurrentObject(dc.get(), OBJ_BRUSH);
    {
        tarn::unique_select_object selected(dc.get(), brush.get());
        EXPECT_TRUE(selected);
        EXPECT_EQ(brush.get(), ::GetCurrentObject(dc.get(), OBJ_BRUSH));
        tarn::unique_select_object moved(std::move(selected));
    }
    EXPECT_EQ(before, ::GetCurrentObject(dc.get(), OBJ_BRUSH));
}

TEST(ComInitialisation, UndoneWhenItsOwnerGoesAndOnlyWhenItSucceeded) {
    HRESULT inner = E_FAIL;
    {
        tarn::unique_couninitialize_call com(COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(com.Succeeded());
        {
            tarn::unique_couninitialize_call again(COINIT_MULTITHREADED);  // another model: refused
            EXPECT_EQ(RPC_E_CHANGED_MODE, again.Result());
        }
        inner = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        EXPECT_EQ(S_FALSE, inner) << "the refused one undid the first";
        ::CoUninitialize();
    }
    // Everything undone: the thread may take the other model now.
    const HRESULT other = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(S_OK, other);
    if (SUCCEEDED(other)) ::CoUninitialize();
}

// Windows 7 without update KB2533623, Vista and XP know no LOAD_LIBRARY_SEARCH_*
// flags (nor AddDllDirectory, which came with them) and fail a load with them, with
// ERROR_INVALID_PARAMETER on Windows 7 and an error of their own on XP; a Windows
// that knows them may still fail a load. Modelled by replacing this program's
// imports of LoadLibraryExW and GetProcAddress.
DWORD g_loadError = 0;
bool g_flagsUnknown = false;
decltype(&::LoadLibraryExW) g_load = nullptr;
decltype(&::GetProcAddress) g_getProc = nullptr;
HMODULE WINAPI RefuseLoad(LPCWSTR name, HANDLE file, DWORD flags) {
    if (g_flagsUnknown && (flags & 0xFFFFFF00) == 0) return g_load(name, file, flags);
    ::SetLastError(g_loadError);
    return nullptr;
}
FARPROC WINAPI LookUpWithoutTheFlags(HMODULE module, LPCSTR name) {
    if (g_flagsUnknown && reinterpret_cast<ULONG_PTR>(name) > 0xFFFF && strcmp(name, "AddDllDirectory") == 0) {
        ::SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return g_getProc(module, name);
}

TEST(LoadSystemLibrary, FromTheSystemFolderAlsoWhereTheSearchFlagsAreUnknown) {
    const struct {
        const char* name;
        DWORD refusal;  // 0: LoadLibraryExW as it is
        bool flagsUnknown;
        bool loads;
    } rows[] = {
        {"search flags known", 0, false, true},
        {"Windows 7 without the update", ERROR_INVALID_PARAMETER, true, true},
        {"Windows XP, another error", ERROR_MOD_NOT_FOUND, true, true},
        {"flags known, the load fails: no other search", ERROR_MOD_NOT_FOUND, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        g_loadError = row.refusal;
        g_flagsUnknown = row.flagsUnknown;
        std::unique_ptr<vwtest::ScopedImport> replaced, lookUp;
        if (row.refusal) {
            replaced = std::make_unique<vwtest::ScopedImport>("kernel32.dll", "LoadLibraryExW",
                                                              reinterpret_cast<void*>(&RefuseLoad));
            lookUp = std::make_unique<vwtest::ScopedImport>("kernel32.dll", "GetProcAddress",
                                                            reinterpret_cast<void*>(&LookUpWithoutTheFlags));
            g_load = replaced->Previous<decltype(&::LoadLibraryExW)>();
            g_getProc = lookUp->Previous<decltype(&::GetProcAddress)>();
        }
        tarn::unique_hmodule module = util::LoadSystemLibrary(L"oleacc.dll");
        ASSERT_EQ(row.loads, static_cast<bool>(module));
        if (!module) continue;
        wchar_t path[MAX_PATH] = {};
        ::GetModuleFileNameW(module.get(), path, MAX_PATH);
        EXPECT_EQ(0, _wcsnicmp(path, util::SystemFolder().c_str(), util::SystemFolder().size())) << path;
        EXPECT_NE(nullptr,
                  util::GetProc<LRESULT(WINAPI*)(REFIID, WPARAM, IUnknown*)>(module.get(), "LresultFromObject"));
        EXPECT_EQ(nullptr, util::GetProc<void(WINAPI*)()>(module.get(), "NoSuchExport"));
    }
}

}  // namespace
