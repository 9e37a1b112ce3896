// The temporary folder of one setup: made fresh, only administrators may change it.
//
// A setup that runs as SYSTEM inherits TEMP=%SystemRoot%\Temp, in which every user
// may make folders of his own. A launcher that unpacks its package into
// "%TEMP%\<name>\" and starts the Windows Installer on it then runs whatever a
// user put there first. So every setup gets TEMP and TMP of its own: a folder
// that did not exist before, made in the Windows folder's Temp (whose own name
// no user can change) with the protected access list (Administrators and SYSTEM
// full control, nothing inherited; system/AdministratorsFolder.h), and held open
// so that nobody renames or deletes it while the setup runs. It goes once the
// installation is over; what is still in use then goes when Windows next starts.
#pragma once
#include <windows.h>

#include <string>

#include "Utility/Handles.h"

namespace install {

class SetupTemp {
public:
    SetupTemp() = default;
    SetupTemp(SetupTemp&&) = default;
    SetupTemp& operator=(SetupTemp&&) = default;

    // Makes and holds a fresh folder "<Windows>\Temp\VW-<8 hex digits>". Empty when
    // none could be made; Error() then holds the reason.
    static SetupTemp Make();

    explicit operator bool() const { return static_cast<bool>(m_hold); }
    const std::wstring& Path() const { return m_path; }  // no backslash at the end, as TEMP has it
    DWORD Error() const { return m_error; }

    // Deletes the folder and all in it. What is in use is deleted when Windows
    // next starts, the folders after their contents. A link in it is deleted
    // itself, at once, and never followed.
    void Remove();
    // For a folder that a setup still runs from: leaves everything in it, and
    // deletes it all when Windows next starts (links at once, as above).
    void RemoveAtRestart();

private:
    std::wstring m_path;
    tarn::unique_hfile m_hold;  // no one else may rename or delete it meanwhile
    DWORD m_error = 0;
};

}  // namespace install
