// A simulated PC from one of the machine profiles (tests/simpc/profiles), imported
// into the test prefix with regedit as the demo and end-to-end prefixes get it,
// optionally some steps further on. Everything it set is removed again afterwards.
#pragma once
#include <windows.h>

#include <string>

namespace quietpc {

struct Further {
    bool igpuOn = false;         // the firmware reports the integrated graphics on (after a restart)
    bool onBoardDriver = false;  // the on-board adapter has its maker's driver
    bool hybrid = false;         // the hybrid-graphics driver is installed
};

class ProfilePc {
public:
    explicit ProfilePc(const char* profile, Further further = {});
    ~ProfilePc();
    ProfilePc(const ProfilePc&) = delete;
    ProfilePc& operator=(const ProfilePc&) = delete;

    bool Imported() const { return m_imported; }
    // The firmware setting written for the next start; ~0u when there is none.
    static DWORD FirmwarePending();
    static bool HybridInstalled();

private:
    bool m_imported = false;
};

// Removes the simulated PC's keys and the driver state of its adapters.
void RemoveSimulatedPc();

}  // namespace quietpc
