// One wizard at a time on the PC: in this session, and across sessions, where a
// deployment tool's unattended run as SYSTEM (session 0) and a window in the
// user's session would otherwise run the same setups at once.
#pragma once

namespace single {

// The session's name, and the one that every session shares.
constexpr wchar_t kSessionMutex[] = L"VanticWizard";
constexpr wchar_t kGlobalMutex[] = L"Global\\VanticWizard";

// Takes both mutexes, made with an access list that lets only Administrators and
// SYSTEM open them, and keeps them until the process ends. False when another
// wizard holds either, and also when either name was already taken by anything
// else (a mutex that some other program made first, with an access list of its
// own, or an object of another kind): a name this program did not make is never
// shared. A failure to make a mutex for any other reason lets the program go on.
bool TakeWizardMutexes();

}  // namespace single
