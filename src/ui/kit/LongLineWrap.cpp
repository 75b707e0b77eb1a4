/*
 * Switches an editor between its usual wrap mode and WrapAnywhere, judged by the longest run of
 * non-space characters. prepare looks at text before it goes in and can only switch on; noteChange
 * runs on the document's contentsChange and switches either way. Both go through apply, which
 * keeps m_anywhere and the editor's mode in step.
 */
#include "ui/kit/LongLineWrap.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

LongLineWrap::LongLineWrap(QPlainTextEdit& editor)
    : QObject(&editor), m_editor(editor), m_usual(editor.wordWrapMode())
{
    connect(editor.document(), &QTextDocument::contentsChange, this, &LongLineWrap::noteChange);
}

qsizetype LongLineWrap::longestUnbrokenRun(QStringView text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
            continue;
        }
        longest = std::max(longest, ++run);
    }
    return longest;
}

void LongLineWrap::prepare(QStringView incoming)
{
    if (!m_anywhere && longestUnbrokenRun(incoming) > longestRun)
        apply(true);
}

void LongLineWrap::noteChange(int position, int, int added)
{
    const QTextDocument& document = *m_editor.document();
    if (m_anywhere) {
        // Back to the usual wrap once no giant run is left anywhere.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            if (block.length() > longestRun && longestUnbrokenRun(block.text()) > longestRun)
                return;
        apply(false);
        return;
    }
    // A run grown past the bound by typing: only the blocks the change touched.
    QTextBlock block = document.findBlock(position);
    const QTextBlock last = document.findBlock(position + added);
    for (; block.isValid(); block = block.next()) {
        // The length test is cheap and spares fetching the text of short blocks. length() counts
        // the block separator too, so a run of exactly 10,000 passes it and fails the second test.
        if (block.length() > longestRun && longestUnbrokenRun(block.text()) > longestRun) {
            apply(true);
            return;
        }
        if (block == last)
            break;
    }
}

void LongLineWrap::apply(bool anywhere)
{
    m_anywhere = anywhere;
    m_editor.setWordWrapMode(anywhere ? QTextOption::WrapAnywhere : m_usual);
}
