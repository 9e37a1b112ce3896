// Opening documents and web addresses as the logged-on user.
#pragma once
#include <string>

// Asks the desktop shell (the user's own Explorer, which runs without
// administrator rights) to open `target` with its "open" verb, so that the
// program it starts (a web browser) runs with the user's rights, not with the
// rights of this program. When no desktop shell answers, nothing is started and
// the result is false: the program never opens a browser with its own rights.
// Nor is anything opened when the process's COM security cannot be set
// (util::SecureComForProcess): the shell's answers could then run code here.
bool OpenAsDesktopUser(const std::wstring& target);
