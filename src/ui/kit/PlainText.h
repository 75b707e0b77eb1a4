#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

// Text from a model, a server, a repository, a page or a file, shown in a
// label or a tooltip as written: never read as markup, so a tag in it is
// printed and an image it names is never opened.
namespace plaintext {

inline QLabel* label(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// A tooltip guesses markup like a label: text that looks like it is escaped
// into an unwrapped paragraph; any other text is kept, so it looks the same.
inline QString toolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// Every label a box made for itself, as a message box's text and its
// informative text: set once its texts are in, so they show as written.
inline void labelsOf(QWidget* box)
{
    for (QLabel* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

}  // namespace plaintext
