// The wizard window in this process, with a script of answers for its dialog.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "sim_pc.h"

namespace flow {

enum class Answer { Ok, Cancel, Close };

// What the dialog showed when it was answered.
struct Shown {
    std::wstring line1;
    std::wstring line2;  // empty when the second line was hidden
    bool ok = false;
    bool cancel = false;
};

// A firmware switch value that makes the firmware read fail.
constexpr DWORD kNoSwitch = 0xFFFFFFFF;

// A simulated PC: the usual devices plus the firmware switch and the hybrid driver.
struct PcSetup {
    bool card = true;                     // an add-in card on bus 1 with its vendor driver
    bool cardWithoutDriver = false;       // a second card on bus 2 without a driver
    bool onBoard = true;                  // the on-board adapter on bus 0
    bool onBoardDriver = false;           // ...with a vendor driver (else the standard one)
    bool strayAdapter = false;            // an adapter on the standard driver whose bus number reads as -1
    DWORD igpu = 0;                       // firmware switch (kNoSwitch: the firmware cannot be read)
    bool hybrid = false;                  // "InstallDirectory" present
    REGSAM hybridView = KEY_WOW64_64KEY;  // ...in this registry view (a 32-bit setup: KEY_WOW64_32KEY)
    std::wstring installDirectory = L"C:\\Program Files\\Vanticore";
};

class Wizard {
public:
    explicit Wizard(const PcSetup& pc);
    ~Wizard();
    Wizard(const Wizard&) = delete;
    Wizard& operator=(const Wizard&) = delete;

    // Answers, in order, for the dialog's next shows.
    void Answer(std::vector<flow::Answer> answers);
    const std::vector<Shown>& Dialogs() const;

    // A left click at a control's centre, through real mouse messages.
    static void Click(HWND hwnd, int x, int y);

    // What the recording RegSchdTask.exe saw: its command lines, oldest first.
    static std::vector<std::wstring> ToolRuns();
    // The restart requests made: their ExitWindowsEx flags.
    static const std::vector<UINT>& Restarts();
    // For each restart request, how many runs of the task tool had been recorded when it was made.
    static const std::vector<size_t>& ToolRunsAtRestarts();
    // Whether Windows refuses the restart requests from now on (at first it accepts them).
    static void RefuseRestarts(bool refuse);

    DWORD FirmwarePending() const;  // the switch written for the next restart, or ~0u

private:
    simpc::Pc m_pc;
};

std::wstring Translate(const wchar_t* text);

}  // namespace flow
