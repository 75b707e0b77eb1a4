#pragma once

#include <QObject>
#include <QStringView>
#include <QTextOption>

class QPlainTextEdit;

// Keeps a plain editor's line wrapping quick on a giant word. The toolkit's
// wrap at word boundaries looks for the end of the word at every line it
// breaks, so a run of letters without a space takes time by the square of its
// length (minutes for 200,000 letters). While the editor holds a run longer
// than longestRun, it wraps anywhere (the run breaks there anyway); ordinary
// text keeps the editor's own wrap mode. Set it on the editor before text
// comes in (prepare) and it follows every change after.
class LongLineWrap : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype longestRun = 10'000;

    // Watches editor's document; parented to the editor.
    explicit LongLineWrap(QPlainTextEdit& editor);

    // The length of the longest run of text without white space.
    static qsizetype longestUnbrokenRun(QStringView text);
    // Whether the editor now wraps anywhere for a giant run.
    bool wrapsAnywhere() const { return m_anywhere; }
    // Before text comes in: wraps anywhere at once when it holds a giant run,
    // so the text is never laid out the slow way.
    void prepare(QStringView incoming);

private:
    void noteChange(int position, int removed, int added);
    void apply(bool anywhere);

    QPlainTextEdit& m_editor;
    QTextOption::WrapMode m_usual;
    bool m_anywhere = false;
};
