#include "ui/schedule/TimeField.h"

#include <QKeyEvent>
#include <QLineEdit>

TimeField::TimeField(QWidget* parent) : QTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("HH:mm"));
}

void TimeField::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint()
                           && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    if (!printable) {
        m_entry = false;
        QTimeEdit::keyPressEvent(event);
        return;
    }
    QLineEdit* line = lineEdit();
    if (line->hasSelectedText() && line->selectedText().contains(QLatin1Char(':'))) {
        m_entry = true;
        m_refused = false;
        m_entryStart = time();
        setSelectedSection(sectionAt(line->selectionStart()));
    }
    if (m_entry && m_refused) {
        event->accept();
        return;
    }
    const QString before = text();
    QTimeEdit::keyPressEvent(event);
    if (m_entry && typed.at(0).isDigit() && text() == before) {
        m_refused = true;
        setTime(m_entryStart);
    }
}

void TimeField::focusOutEvent(QFocusEvent* event)
{
    m_entry = false;
    QTimeEdit::focusOutEvent(event);
}

void TimeField::mousePressEvent(QMouseEvent* event)
{
    m_entry = false;
    QTimeEdit::mousePressEvent(event);
}
