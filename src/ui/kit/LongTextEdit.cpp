#include "ui/kit/LongTextEdit.h"

#include "ui/kit/LongLineWrap.h"

#include <QMimeData>

LongTextEdit::LongTextEdit(QWidget* parent) : QPlainTextEdit(parent), m_wrap(new LongLineWrap(*this)) {}

void LongTextEdit::setText(const QString& text)
{
    m_wrap->prepare(text);
    setPlainText(text);
}

bool LongTextEdit::wrapsAnywhere() const
{
    return m_wrap->wrapsAnywhere();
}

void LongTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (source->hasText())
        m_wrap->prepare(source->text());
    QPlainTextEdit::insertFromMimeData(source);
}
