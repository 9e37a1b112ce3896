// The test programs' one seam into the product: a test program replaces its own
// import of a system function, so that the product code linked into it meets a
// Windows that behaves otherwise (a function that fails, or is missing).
#pragma once

namespace vwtest {

// Replaces this program's import of `name` from `dll`; returns the one it had
// (null when the program does not import it).
void* ReplaceImport(const char* dll, const char* name, void* replacement);

}  // namespace vwtest
