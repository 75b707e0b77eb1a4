#include "ui/schedule/TimeField.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

TimeField::TimeField(QWidget* parent) : QTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("HH:mm"));
    // A click lands on the text, not on the field.
    lineEdit()->installEventFilter(this);
}

bool TimeField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress)
        m_entry = false;
    return QTimeEdit::eventFilter(watched, event);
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
    } else if (!m_entry && !line->hasSelectedText() && typed.at(0).isDigit()) {
        // A digit typed where a click left the caret starts an entry in that
        // section, as one typed into the section selected by tabbing in: the
        // field would otherwise refuse a third digit in a full section.
        m_entry = true;
        m_refused = false;
        m_entryStart = time();
        setSelectedSection(currentSection());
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
