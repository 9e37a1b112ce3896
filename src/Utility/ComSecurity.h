// COM's security for the whole process. The window runs elevated and calls into
// the desktop user's Explorer, which may be another, standard user's (an
// administrator typed a password into the elevation prompt): what that process
// hands back must not run code of its choice in this one.
#pragma once

namespace util {

// Sets the process's COM security once, after COM has been initialised on the
// calling thread and before any interface crosses to another process: calls into
// this process only from its own account and SYSTEM (what COM grants where no
// process sets anything), other processes may identify this one but not act as it,
// and an object that another process hands over may not bring an unmarshaler of its
// own (EOAC_NO_CUSTOM_MARSHAL: only the system's trusted ones). True when these are
// the process's settings; false when they cannot be (COM already took its defaults
// because an interface was handed over before). The window thread's only.
bool SecureComForProcess();

}  // namespace util
