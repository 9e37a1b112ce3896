// The motherboard's support disc and the two setups on it, as the wizard window
// and the unattended run both find and start them.
#pragma once
#include <string>

namespace disc {

// The setups, as paths after a drive letter, and their parameters.
extern const wchar_t kStep3Setup[];  // the on-board graphics driver
extern const wchar_t kStep3Params[];
extern const wchar_t kStep4Setup[];  // the hybrid-graphics driver
extern const wchar_t kStep4Params[];

// Finds the first optical drive, in letter order, whose display name holds
// "MB Support CD" and on which the file `path` (":\..." on entry) exists. The
// root of every optical drive examined is written into `root` (bounded by
// `capacity`); on success `path` becomes the full path on the disc.
bool FindSupportDisc(wchar_t* root, int capacity, std::wstring& path);

}  // namespace disc
