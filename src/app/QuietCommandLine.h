// The unattended command line that deployment tools give the wizard:
//   VanticWizard.exe /quiet [/norestart | /forcerestart] [/log <file>] [/source <folder>]
// Switches begin with "/" or "-" and are case-insensitive. A command line that
// names none of them starts the wizard window as before.
#pragma once
#include <string>
#include <vector>

namespace quiet {

enum class Restart { No, Force };

struct Options {
    Restart restart = Restart::No;
    std::wstring logPath;  // empty: the default log
    // The deployment package's folder, which holds the setups as the disc does
    // (Drivers\VGA, Software\Vantic_Tandro); empty: the support disc.
    std::wstring sourceFolder;
};

// The command line without the program name and the blanks and tabs after it
// (a pointer into `commandLine`, which ends with a zero).
const wchar_t* CommandTail(const wchar_t* commandLine);

// The arguments of a command-line tail: separated by blanks and tabs, a pair of
// double quotes keeps blanks in one argument (the quotes themselves are dropped).
std::vector<std::wstring> SplitArguments(const std::wstring& tail);

// True when the tail names any of the unattended switches: it is then an
// unattended command line, right or wrong, and no window is shown.
bool IsUnattended(const std::wstring& tail);

// Reads an unattended command line. False for a bad one: a switch that is
// unknown, an argument that is no switch, "/log" without its file or "/source"
// without its folder, either given twice, both restart switches, or no "/quiet".
bool ParseCommandLine(const std::wstring& tail, Options* options);

}  // namespace quiet
