#include "ui/reply/GrowingCodeDocument.h"

namespace {

// At least everything a pattern's \s can take: a look-ahead over it may
// reach the end of the text.
bool blank(QChar c)
{
    return c.unicode() <= 0x20 || c.isSpace();
}

}  // namespace

void GrowingCodeDocument::reset(const QString& text, const QString& language)
{
    m_text = text;
    m_grammar = CodeSyntaxTokenizer::grammar(language);
    m_head.clear();
    m_tailStart = 0;
    m_tail = CodeSyntaxHighlighter::document(text, language);
}

bool GrowingCodeDocument::grow(const QString& text, qsizetype* firstChanged)
{
    if (!m_tail || text.size() < m_text.size() || !text.startsWith(m_text))
        return false;
    if (text.size() == m_text.size()) {
        if (firstChanged)
            *firstChanged = lineCount();
        return true;
    }
    // Tokens that touch the end (an open comment or string) or look past a
    // line (a word before a colon on a later line) may change with more
    // text; none reaches back over a line break before the last written line.
    qsizetype restart = m_tailStart;
    qsizetype solid = m_text.size() - 1;
    while (solid >= m_tailStart && blank(m_text.at(solid)))
        --solid;
    if (solid >= m_tailStart) {
        const qsizetype previousEnd = m_text.lastIndexOf(u'\n', solid);
        const qsizetype before = previousEnd > 0 ? m_text.lastIndexOf(u'\n', previousEnd - 1) : -1;
        restart = qMax(m_tailStart, before + 1);
    }
    const QList<CodeSyntaxHighlighter::Token>& tokens = m_tail->tokens();
    for (qsizetype k = tokens.size() - 1; k >= 0; --k) {
        const qsizetype start = m_tailStart + tokens[k].start;
        const qsizetype end = start + tokens[k].length;
        if (end <= restart)
            break;
        if (start < restart)
            restart = qMax(m_tailStart, start > 0 ? m_text.lastIndexOf(u'\n', start - 1) + 1 : 0);
    }
    if (restart > m_tailStart) {
        // The slice ends with its line break, so its last piece is empty.
        const qsizetype kept =
            CodeSyntaxHighlighter::lineCount(QStringView(m_text).sliced(m_tailStart, restart - m_tailStart)) - 1;
        const QList<Line>& lines = m_tail->lines();
        for (qsizetype i = 0; i < kept && i < lines.size(); ++i)
            m_head.append(lines[i]);
    }
    m_text = text;
    m_tailStart = restart;
    const QStringView tail = QStringView(m_text).sliced(restart);
    QList<CodeSyntaxHighlighter::Token> colours;
    if (m_grammar)
        colours = CodeSyntaxTokenizer::tokens(tail, *m_grammar);
    m_tail = std::make_shared<const CodeSyntaxHighlighter::Document>(tail.toString(), std::move(colours));
    if (firstChanged)
        *firstChanged = m_head.size();
    return true;
}

qsizetype GrowingCodeDocument::lineCount() const
{
    return m_head.size() + (m_tail ? m_tail->lines().size() : 0);
}

const GrowingCodeDocument::Line& GrowingCodeDocument::line(qsizetype index) const
{
    if (index < m_head.size())
        return m_head[index];
    return m_tail->lines()[index - m_head.size()];
}
