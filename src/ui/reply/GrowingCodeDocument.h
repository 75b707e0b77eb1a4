#pragma once

#include "ui/reply/CodeSyntaxHighlighter.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// The coloured lines of a text that grows at its end, as a streamed write
// does. Lines that later text cannot change are kept; only a short tail is
// scanned again, from a line start that no token crosses and at least one
// line before the last written one. The lines equal those of a document of
// the whole text.
class GrowingCodeDocument {
public:
    using Line = CodeSyntaxHighlighter::Line;

    GrowingCodeDocument() = default;
    // The whole text at once, through the shared cache.
    void reset(const QString& text, const QString& language);
    // A longer text that starts with the current one; false (nothing
    // changed) when it does not. firstChanged: the first line whose text
    // or colours may differ from before.
    bool grow(const QString& text, qsizetype* firstChanged = nullptr);

    const QString& text() const { return m_text; }
    qsizetype lineCount() const;
    const Line& line(qsizetype index) const;

private:
    QString m_text;
    std::optional<CodeSyntaxTokenizer::Grammar> m_grammar;
    QList<Line> m_head;      // the lines before m_tailStart
    qsizetype m_tailStart = 0;  // a line start
    std::shared_ptr<const CodeSyntaxHighlighter::Document> m_tail;
};
