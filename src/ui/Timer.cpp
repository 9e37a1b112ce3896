#include "ui/Timer.h"

#include "ui/Form.h"

namespace ui {

Timer::Timer(Form& owner, UINT interval) : m_owner(owner), m_interval(interval), m_id(owner.AddTimer(this)) {}

Timer::~Timer() {
    SetEnabled(false);
    m_owner.RemoveTimer(m_id);
}

void Timer::SetEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    if (enabled)
        ::SetTimer(m_owner.Handle(), m_id, m_interval, nullptr);
    else
        ::KillTimer(m_owner.Handle(), m_id);
}

void Timer::Tick() {
    if (m_enabled && OnTimer) OnTimer();
}

}  // namespace ui
