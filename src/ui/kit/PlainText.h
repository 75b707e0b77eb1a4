#pragma once

#include "base/Text.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextEdit>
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

// The most characters a tooltip shows, "…" after them: a longer one would
// stand taller than the screen.
inline constexpr qsizetype toolTipLongest = 2000;
// A line of a tooltip past this many code units may wrap.
inline constexpr qsizetype toolTipLine = 100;

// A tooltip guesses markup like a label: text that looks like it is escaped
// into a paragraph, unwrapped unless a line is long; any other text is kept,
// so it looks the same. A tooltip wider than the screen wraps, so a word no
// line may break inside (a long title or file name) is given break chances.
inline QString toolTip(const QString& text)
{
    const QString shown = text::longWordsBreakable(text::shortened(text, toolTipLongest));
    if (!Qt::mightBeRichText(shown))
        return shown;
    bool wide = false;
    for (const QStringView line : QStringView(shown).split(u'\n'))
        wide = wide || line.size() > toolTipLine;
    return QStringLiteral("<p style='white-space:%1'>").arg(wide ? QStringLiteral("pre-wrap") : QStringLiteral("pre"))
        + shown.toHtmlEscaped() + QStringLiteral("</p>");
}

// The most characters a message box's text shows, "…" after them; the whole
// is then in the box's details, to read and copy.
inline constexpr qsizetype boxLongest = 1000;

// Every label a box made for itself, as a message box's text and its
// informative text: set once its texts are in, so they show as written. A
// long word is given break chances, so the box wraps it within the screen.
inline void labelsOf(QWidget* box)
{
    QStringList cut;
    for (QLabel* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        const QString text = label->text();
        const QString shown = text::shortened(text, boxLongest);
        if (shown.size() < text.size())
            cut.append(text);
        const QString broken = text::longWordsBreakable(shown);
        if (broken != text)
            label->setText(broken);
    }
    auto* message = qobject_cast<QMessageBox*>(box);
    if (!message || cut.isEmpty() || !message->detailedText().isEmpty())
        return;
    const QString whole = cut.join(QStringLiteral("\n\n"));
    message->setDetailedText(whole);
    // The details copy as written; a long word there wraps anywhere, since
    // looking for a break chance in it again and again stalls the window.
    if (text::longWordsBreakable(whole) != whole)
        for (QTextEdit* details : message->findChildren<QTextEdit*>())
            details->setWordWrapMode(QTextOption::WrapAnywhere);
}

}  // namespace plaintext
