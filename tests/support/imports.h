// The test programs' one seam into the product: a test program replaces its own
// import of a system function, so that the product code linked into it meets a
// Windows that behaves otherwise (a function that fails, or is missing).
#pragma once

namespace vwtest {

// Replaces this program's import of `name` from `dll`; returns the one it had
// (null when the program does not import it).
void* ReplaceImport(const char* dll, const char* name, void* replacement);

// Takes a function away from this program as an older Windows lacks it: its own
// GetProcAddress import answers "not found" (ERROR_PROC_NOT_FOUND) for `name`
// from then on. False when the program does not import GetProcAddress.
bool HideFunction(const char* name);

// Replaces an import for the life of the object.
class ScopedImport {
public:
    ScopedImport(const char* dll, const char* name, void* replacement)
        : m_dll(dll), m_name(name), m_previous(ReplaceImport(dll, name, replacement)) {}
    ~ScopedImport() {
        if (m_previous) ReplaceImport(m_dll, m_name, m_previous);
    }
    ScopedImport(const ScopedImport&) = delete;
    ScopedImport& operator=(const ScopedImport&) = delete;
    bool Replaced() const { return m_previous != nullptr; }
    template <typename F>
    F Previous() const {
        return reinterpret_cast<F>(m_previous);
    }

private:
    const char* m_dll;
    const char* m_name;
    void* m_previous;
};

}  // namespace vwtest
