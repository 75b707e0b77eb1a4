#include "ui/library/LibraryEditorLines.h"

#include <QHash>
#include <algorithm>

namespace {

// Characters a text document starts a new block at; "\r\n" is one end.
bool isBreak(QChar c)
{
    switch (c.unicode()) {
    case '\n':
    case '\r':
    case QChar::ParagraphSeparator:
    case 0xFDD0:  // a document's frame marks
    case 0xFDD1:
        return true;
    default:
        return false;
    }
}

void cut(const QString& text, QStringList& lines, QStringList* ends)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBreak(text[i]))
            continue;
        lines.append(text.mid(start, i - start));
        qsizetype length = 1;
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            length = 2;
        if (ends)
            ends->append(text.mid(i, length));
        i += length - 1;
        start = i + 1;
    }
    lines.append(text.mid(start));
}

}  // namespace

LibraryEditorLines::LibraryEditorLines(const QString& content)
{
    cut(content, m_lines, &m_ends);
    QHash<QString, int> counts;
    int best = 0;
    for (const QString& end : std::as_const(m_ends)) {
        if (end[0] != QLatin1Char('\n') && end[0] != QLatin1Char('\r'))
            continue;
        const int count = ++counts[end];
        if (count > best) {
            best = count;
            m_usual = end;
        }
    }
}

QStringList LibraryEditorLines::split(const QString& text)
{
    QStringList lines;
    cut(text, lines, nullptr);
    return lines;
}

QString LibraryEditorLines::join(const QStringList& edited, const QList<int>& origins) const
{
    const auto origin = [&](qsizetype line) { return line < origins.size() ? origins[line] : -1; };
    const qsizetype n = m_lines.size();
    const qsizetype m = edited.size();
    // The unchanged lines at the start and at the end keep the ends around them.
    qsizetype prefix = 0;
    while (prefix < std::min(n, m) && edited[prefix] == m_lines[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < std::min(n, m) - prefix && edited[m - 1 - suffix] == m_lines[n - 1 - suffix])
        ++suffix;
    QString text;
    int owner = -1;  // the loaded line the current run of lines grew from
    for (qsizetype j = 0; j < m; ++j) {
        if (origin(j) >= 0)
            owner = origin(j);
        text += edited[j];
        if (j + 1 == m)
            break;
        const qsizetype fromEnd = j - m + n;
        if (j < prefix && j < n - 1)
            text += m_ends[j];
        else if (j + 1 >= m - suffix && fromEnd >= 0)
            text += m_ends[fromEnd];
        else if (origin(j + 1) < 0 || owner < 0 || owner >= m_ends.size())
            text += m_usual;  // a new line follows, or none of this run was loaded
        else
            text += m_ends[owner];
    }
    return text;
}
