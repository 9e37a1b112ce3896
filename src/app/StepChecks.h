// The four step checks and the step-2 action, as the wizard window and the
// unattended run both use them: each reads the PC as it is now and shows nothing.
#pragma once
#include <cstdint>

namespace steps {

// Display adapters of one kind found by a check, and how many of them have their
// maker's driver.
struct AdapterCount {
    int32_t count = 0;
    int32_t withDriver = 0;
};

// Windows 7 (6.1) or later: the wizard's operating-system gate.
bool IsWin7OrLater();

// Steps 1 and 3: every add-in card (`cards`, bus number above 0) or every on-board
// adapter (bus 0) has its maker's driver, and there is at least one. An adapter of
// the other kind, or whose bus number reads as negative, is not tested. A fresh
// adapter inventory is made for the check and released when it ends.
bool CheckGpuDrivers(bool cards, AdapterCount* found);

// Step 2: the firmware reports the integrated graphics as switched on (status 1).
bool IsIGpuEnabled();
// Step 2's action: switches the integrated graphics on in the firmware, effective
// after the next restart. True when the firmware took the setting.
bool EnableIGpu();

// Step 4: the hybrid-graphics driver's "InstallDirectory" can be read, from either
// registry view (32-bit and 64-bit setups write to different ones).
bool IsHybridDriverInstalled();

}  // namespace steps
