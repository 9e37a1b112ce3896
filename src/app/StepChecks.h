// The four steps: how each is judged, what is done when it is not satisfied and
// what follows, as the wizard window and the unattended run both use them. Each
// check reads the PC as it is now and shows nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace steps {

// Display adapters of one kind found by a check, and how many of them have their
// maker's driver.
struct AdapterCount {
    int32_t count = 0;
    int32_t withDriver = 0;
};

// One display adapter as a check sees it.
struct Adapter {
    std::wstring instanceId;
    int32_t bus = 0;
    bool ofKind = false;  // of the kind the check judges (an add-in card, or on-board graphics)
    bool driver = false;  // it has its maker's driver; tested only for adapters of the kind
};

// Windows 7 (6.1) or later: the wizard's operating-system gate.
bool IsWin7OrLater();

// Every display adapter present, in the inventory's order, as seen by a check for
// add-in cards (`cards`, bus number above 0) or on-board adapters (bus 0). An
// adapter whose bus number reads as negative is of neither kind. A fresh adapter
// inventory is made for the visit and released when it ends.
void VisitAdapters(bool cards, const std::function<void(const Adapter&)>& seen);

// Steps 1 and 3: every adapter of the kind has its maker's driver, and there is at least one.
bool CheckGpuDrivers(bool cards, AdapterCount* found);

// Step 2: the firmware reports the integrated graphics as switched on (status 1).
bool IsIGpuEnabled();
// Step 2's action: switches the integrated graphics on in the firmware, effective
// after the next restart. True when the firmware took the setting.
bool EnableIGpu();

// Step 4: the hybrid-graphics driver's "InstallDirectory" can be read, from either
// registry view (32-bit and 64-bit setups write to different ones).
bool IsHybridDriverInstalled();

// What is done about a step that is not satisfied.
enum class Action {
    ByHand,    // nothing the wizard can do: a card, or its driver, is to be installed
    Firmware,  // a firmware setting, applied at the next start of Windows
    Setup,     // a setup from the support disc; the step is judged again when it has ended
};

struct Step {
    int number;
    const wchar_t* name;  // what the step sees to, as a log names it
    // How it is judged, as the PC is now; `found` gets the adapters of the kind
    // counted (steps 1 and 3) and stays untouched otherwise.
    bool (*satisfied)(AdapterCount* found);
    const wchar_t* counted;        // what the adapter count counts; null when the step counts none
    const wchar_t* satisfiedText;  // how the judgement reads
    const wchar_t* unsatisfiedText;
    Action action;
    bool (*apply)();        // Action::Firmware: makes the setting; true when it was taken
    const wchar_t* setup;   // Action::Setup: the program, as a path after a drive letter
    const wchar_t* params;  // ...and its parameters
    // Action::Setup: the step whose setup follows at once, unjudged, when this one's
    // has installed its driver (0: none); the window's install goes on the same way.
    int setupFollows;
};

constexpr int kStepCount = 4;
// The steps in their order; a step is entered only when every one before it is
// satisfied, as the window's CheckStep1 to CheckStep4 chain them.
extern const Step kSteps[kStepCount];
// The step with that number, which is 1 to 4.
const Step& StepNumber(int number);

}  // namespace steps
