/*
 * Copies text to the clipboard and calls back whenever the copied state flips.
 */
#include "ui/reply/CopyFeedback.h"

#include <QClipboard>
#include <QGuiApplication>

CopyFeedback::~CopyFeedback()
{
    // The scheduled callback captures this and must not outlive it.
    if (m_timer)
        Clock::current().cancel(m_timer);
}

bool CopyFeedback::copy(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without clearing first, the same text left from before would pass the check below.
    clipboard->clear();
    clipboard->setText(text);
    const bool ok = clipboard->text() == text;
    set(ok);
    return ok;
}

void CopyFeedback::set(bool value)
{
    if (value == m_copied)
        return;
    m_copied = value;
    if (m_timer) {
        Clock::current().cancel(m_timer);
        m_timer = 0;
    }
    if (value) {
        m_timer = Clock::current().schedule(1500, [this] {
            m_timer = 0;
            set(false);
        });
    }
    if (m_changed)
        m_changed();
}
