#include "ui/Accessible.h"

#include <oleacc.h>

#include <string>
#include <vector>

#include "Utility/Handles.h"
#include "Utility/LateDlls.h"
#include "Utility/SystemDlls.h"
#include "ui/Forms.h"

namespace ui {
namespace {

// Spelled out: the import library's IID symbols are not the GUIDs themselves.
const GUID kIID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID kIID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID kIID_IEnumVARIANT = {0x00020404, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID kIID_IAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The system's accessibility library, loaded from the system folder on the first request.
class Oleacc {
public:
    static Oleacc& Instance() {
        static Oleacc lib;
        return lib;
    }
    bool Ready() const { return m_lresultFromObject != nullptr; }
    LRESULT LresultFromObject(REFIID riid, WPARAM wp, IUnknown* unk) const {
        return m_lresultFromObject(riid, wp, unk);
    }
    HRESULT WindowObject(HWND hwnd, IDispatch** out) const {
        if (!m_accessibleObjectFromWindow) return E_FAIL;
        return m_accessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_WINDOW), kIID_IDispatch,
                                            reinterpret_cast<void**>(out));
    }

private:
    Oleacc() {
        m_module = util::LoadSystemLibrary(L"oleacc.dll");
        m_lresultFromObject = util::GetProc<decltype(m_lresultFromObject)>(m_module.get(), "LresultFromObject");
        m_accessibleObjectFromWindow =
            util::GetProc<decltype(m_accessibleObjectFromWindow)>(m_module.get(), "AccessibleObjectFromWindow");
    }
    ~Oleacc() { m_module.release(); }  // stays loaded to the end of the process
    tarn::unique_hmodule m_module;
    LRESULT(WINAPI* m_lresultFromObject)(REFIID, WPARAM, IUnknown*) = nullptr;
    HRESULT(WINAPI* m_accessibleObjectFromWindow)(HWND, DWORD, REFIID, void**) = nullptr;
};

// One child as a screen reader sees it.
struct Element {
    const Label* label;
    PictureButton* button;  // null: a static text
};

BSTR ToBstr(const std::wstring& s) { return late::SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

class ChildEnum;

// The reference count of a COM object of ours, which deletes itself with its last reference.
template <typename Interface>
class RefCounted : public Interface {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }

protected:
    virtual ~RefCounted() = default;

private:
    ULONG m_refs = 1;
};

class FormAccessible : public RefCounted<IAccessible> {
public:
    explicit FormAccessible(Form& form) : m_form(&form) {}
    virtual ~FormAccessible() = default;
    void Detach() { m_form = nullptr; }

    // The visible texts, back to front; child ids are 1-based positions in this list.
    std::vector<Element> Elements() const {
        std::vector<Element> v;
        if (!m_form) return v;
        for (const auto& c : m_form->Controls()) {
            const auto* label = dynamic_cast<const Label*>(c.get());
            if (!label || !label->Visible() || label->Caption().empty()) continue;
            PictureButton* b = label->Button();
            v.push_back(Element{label, b && b->Offered() ? b : nullptr});
        }
        return v;
    }
    LONG ChildIdOf(const PictureButton* b) const {
        const auto v = Elements();
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i].button == b) return static_cast<LONG>(i + 1);
        return CHILDID_SELF;
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(riid, kIID_IUnknown) || IsEqualGUID(riid, kIID_IDispatch) ||
            IsEqualGUID(riid, kIID_IAccessible))
            *out = static_cast<IAccessible*>(this);
        else if (IsEqualGUID(riid, kIID_IEnumVARIANT))
            return NewEnum(out);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    // IDispatch: not offered; clients use the IAccessible methods.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        if (n) *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        if (!m_form) return RPC_E_DISCONNECTED;
        return Oleacc::Instance().WindowObject(m_form->Handle(), parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(Elements().size());
        return m_form ? S_OK : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** child) override {
        if (!child) return E_POINTER;
        *child = nullptr;
        return S_FALSE;  // the children are simple elements
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT id, BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        Element e{};
        const HRESULT hr = Find(id, e);
        if (hr != S_OK) return hr;
        if (!e.label) {
            wchar_t title[256] = {};
            ::GetWindowTextW(m_form->Handle(), title, 256);
            *name = late::SysAllocString(title);
        } else {
            *name = ToBstr(e.label->Caption());
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT, BSTR* value) override {
        if (value) *value = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* d) override {
        if (d) *d = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT id, VARIANT* role) override {
        if (!role) return E_POINTER;
        late::VariantInit(role);
        Element e{};
        const HRESULT hr = Find(id, e);
        if (hr != S_OK) return hr;
        role->vt = VT_I4;
        role->lVal = !e.label ? ROLE_SYSTEM_CLIENT : e.button ? ROLE_SYSTEM_PUSHBUTTON : ROLE_SYSTEM_STATICTEXT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT id, VARIANT* state) override {
        if (!state) return E_POINTER;
        late::VariantInit(state);
        Element e{};
        const HRESULT hr = Find(id, e);
        if (hr != S_OK) return hr;
        LONG s = 0;
        if (!e.label) {
            s = STATE_SYSTEM_FOCUSABLE;
            if (::GetFocus() == m_form->Handle()) s |= STATE_SYSTEM_FOCUSED;
        } else if (e.button) {
            if (!e.button->Enabled()) {
                s = STATE_SYSTEM_UNAVAILABLE;
            } else {
                s = STATE_SYSTEM_FOCUSABLE;
                if (e.button->Focused()) s |= STATE_SYSTEM_FOCUSED;
                if (e.button->Hot()) s |= STATE_SYSTEM_HOTTRACKED;
            }
        } else {
            s = STATE_SYSTEM_READONLY;
        }
        state->vt = VT_I4;
        state->lVal = s;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override {
        if (help) *help = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        if (file) *file = nullptr;
        if (topic) *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* key) override {
        if (key) *key = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (!focus) return E_POINTER;
        late::VariantInit(focus);
        if (!m_form) return RPC_E_DISCONNECTED;
        PictureButton* b = m_form->FocusedButton();
        if (!b || !m_form->CanFocus(b)) return S_FALSE;
        focus->vt = VT_I4;
        focus->lVal = ChildIdOf(b);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* sel) override {
        if (sel) late::VariantInit(sel);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT id, BSTR* action) override {
        if (!action) return E_POINTER;
        *action = nullptr;
        Element e{};
        const HRESULT hr = Find(id, e);
        if (hr != S_OK) return hr;
        if (!e.button) return S_FALSE;
        *action = late::SysAllocString(L"Press");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT id) override {
        Element e{};
        const HRESULT hr = Find(id, e);
        if (hr != S_OK) return hr;
        if (!(flags & SELFLAG_TAKEFOCUS) || !e.button || !m_form->CanFocus(e.button)) return S_FALSE;
        m_form->FocusButton(e.button);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT id) override {
        if (!left || !top || !width || !height) return E_POINTER;
        Element e{};
        const HRESULT hr = Find(id, e);
        if (hr != S_OK) return hr;
        RECT r{};
        if (!e.label) {
            ::GetClientRect(m_form->Handle(), &r);
        } else {
            r = e.button ? e.button->Normal()->PixelRect() : e.label->PixelRect();
        }
        ::MapWindowPoints(m_form->Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
        *left = r.left;
        *top = r.top;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG, VARIANT, VARIANT* end) override {
        if (end) late::VariantInit(end);
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
        if (!hit) return E_POINTER;
        late::VariantInit(hit);
        if (!m_form) return RPC_E_DISCONNECTED;
        POINT pt{x, y};
        ::ScreenToClient(m_form->Handle(), &pt);
        RECT client{};
        ::GetClientRect(m_form->Handle(), &client);
        if (!::PtInRect(&client, pt)) return S_FALSE;
        hit->vt = VT_I4;
        hit->lVal = CHILDID_SELF;
        const auto v = Elements();
        for (size_t i = v.size(); i-- > 0;) {
            const RECT r = v[i].button ? v[i].button->Normal()->PixelRect() : v[i].label->PixelRect();
            if (::PtInRect(&r, pt)) {
                hit->lVal = static_cast<LONG>(i + 1);
                break;
            }
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT id) override {
        Element e{};
        const HRESULT hr = Find(id, e);
        if (hr != S_OK) return hr;
        if (!e.button) return DISP_E_MEMBERNOTFOUND;
        if (!e.button->Enabled()) return S_FALSE;
        // Clicked once this call has returned: the click may show a modal dialog.
        m_form->ClickLater(e.button);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    HRESULT NewEnum(void** out);
    // The element a child id names; label null for the client object itself.
    HRESULT Find(const VARIANT& id, Element& e) const {
        if (!m_form) return RPC_E_DISCONNECTED;
        if (id.vt != VT_I4) return E_INVALIDARG;
        e = Element{nullptr, nullptr};
        if (id.lVal == CHILDID_SELF) return S_OK;
        const auto v = Elements();
        if (id.lVal < 1 || static_cast<size_t>(id.lVal) > v.size()) return E_INVALIDARG;
        e = v[static_cast<size_t>(id.lVal - 1)];
        return S_OK;
    }

    Form* m_form;
};

// The children as child ids, for AccessibleChildren.
class ChildEnum : public RefCounted<IEnumVARIANT> {
public:
    ChildEnum(FormAccessible* owner, LONG count, LONG position) : m_count(count), m_position(position) {
        owner->AddRef();
        m_owner.reset(owner);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(riid, kIID_IUnknown) && !IsEqualGUID(riid, kIID_IEnumVARIANT)) return E_NOINTERFACE;
        *out = static_cast<IEnumVARIANT*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, VARIANT* items, ULONG* fetched) override {
        if (!items) return E_POINTER;
        ULONG n = 0;
        while (n < wanted && m_position < m_count) {
            late::VariantInit(&items[n]);
            items[n].vt = VT_I4;
            items[n].lVal = ++m_position;
            ++n;
        }
        if (fetched) *fetched = n;
        return n == wanted ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG n) override {
        m_position += static_cast<LONG>(n);
        if (m_position > m_count) {
            m_position = m_count;
            return S_FALSE;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        m_position = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override {
        if (!out) return E_POINTER;
        *out = new ChildEnum(m_owner.get(), m_count, m_position);
        return S_OK;
    }

private:
    tarn::com_ptr<FormAccessible> m_owner;
    LONG m_count, m_position;
};

HRESULT FormAccessible::NewEnum(void** out) {
    *out = static_cast<IEnumVARIANT*>(new ChildEnum(this, static_cast<LONG>(Elements().size()), 0));
    return S_OK;
}

}  // namespace

namespace Accessible {

IAccessible* Create(Form& form) {
    if (!Oleacc::Instance().Ready()) return nullptr;
    return new FormAccessible(form);
}

LRESULT Result(IAccessible* object, WPARAM wp) {
    return Oleacc::Instance().LresultFromObject(kIID_IAccessible, wp, object);
}

void Detach(IAccessible* object) {
    static_cast<FormAccessible*>(object)->Detach();
    object->Release();
}

void NotifyFocus(Form& form, const PictureButton* button) {
    // Child ids are positions among the visible texts, as the client object counts them.
    LONG id = 0, n = 0;
    for (const auto& c : form.Controls()) {
        const auto* label = dynamic_cast<const Label*>(c.get());
        if (!label || !label->Visible() || label->Caption().empty()) continue;
        ++n;
        if (label->Button() == button && button->Offered()) id = n;
    }
    if (id) ::NotifyWinEvent(EVENT_OBJECT_FOCUS, form.Handle(), OBJID_CLIENT, id);
}

}  // namespace Accessible
}  // namespace ui
