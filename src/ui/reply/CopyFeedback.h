#pragma once

#include "base/Clock.h"

#include <QString>
#include <functional>

// The "已复制" state of a copy button: set by a successful copy, back to
// false 1.5 s after it was first set (copying again does not extend it).
class CopyFeedback {
public:
    explicit CopyFeedback(std::function<void()> changed) : m_changed(std::move(changed)) {}
    ~CopyFeedback();

    bool copied() const { return m_copied; }
    // Clears the clipboard, puts text on it and reports whether it took it.
    bool copy(const QString& text);

private:
    void set(bool value);

    std::function<void()> m_changed;
    bool m_copied = false;
    Clock::TimerId m_timer = 0;
};
