// A one-shot or repeating timer of a form, as a component that can be enabled
// and disabled. Its id comes from the form, whose WM_TIMER hands it its ticks.
#pragma once
#include <windows.h>

#include <functional>

namespace ui {

class Form;

class Timer {
public:
    Timer(Form& owner, UINT interval);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);  // enabling an enabled timer does not restart its interval
    UINT Interval() const { return m_interval; }
    std::function<void()> OnTimer;

    // A tick of the window timer: runs OnTimer while enabled.
    void Tick();

private:
    Form& m_owner;
    UINT m_interval;
    UINT_PTR m_id;
    bool m_enabled = false;
};

}  // namespace ui
