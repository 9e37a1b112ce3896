// The wizard's name across sessions, taken before the wizard starts: by a wizard
// of another session (Wine keeps one namespace per session, as Windows does, and
// "Global\" names in one for all; a mutex of the global name alone is what the
// wizard of another session leaves in view), or by any program at all.
#pragma once
#include <windows.h>
#include <sddl.h>

#include "Utility/Handles.h"

namespace vwtest {

enum class GlobalNameTakenBy {
    WizardOfAnotherSession,  // its mutex, owned, with the wizard's access list
    LaxMutex,                // an ordinary user's mutex that anyone may open, owned by nobody
    Event,                   // an object of another kind under that name
};

class GlobalWizardName {
public:
    explicit GlobalWizardName(GlobalNameTakenBy by) {
        const wchar_t* name = L"Global\\VanticWizard";
        if (by == GlobalNameTakenBy::Event) {
            m_object.reset(::CreateEventW(nullptr, TRUE, FALSE, name));
            return;
        }
        tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> sd;
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            by == GlobalNameTakenBy::LaxMutex ? L"D:(A;;GA;;;WD)" : L"D:P(A;;GA;;;BA)(A;;GA;;;SY)", SDDL_REVISION_1,
            sd.put(), nullptr);
        SECURITY_ATTRIBUTES sa{sizeof(sa), sd.get(), FALSE};
        m_object.reset(::CreateMutexW(&sa, by == GlobalNameTakenBy::WizardOfAnotherSession, name));
    }
    bool Taken() const { return static_cast<bool>(m_object); }

private:
    tarn::unique_handle m_object;
};

}  // namespace vwtest
