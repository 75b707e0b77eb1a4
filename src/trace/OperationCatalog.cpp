/*
 * Turns tool names and raw tool text into the short labels of a step. Titles come from the trait
 * table first and from a tidied form of the name otherwise. The summary functions share one
 * pattern: reduce the text to a line, give none when nothing usable is left, and cut by graphemes
 * so that no visible character is split. Command and page summaries both pass the addresses they
 * find to cleanURLSummary, and fall back to the short command or the page title when that gives
 * none.
 */
#include "trace/OperationCatalog.h"

#include "base/IcuRegex.h"
#include "base/Text.h"
#include "trace/SecretPattern.h"
#include "trace/ToolTraits.h"

#include <QUrl>

#include <unicode/uchar.h>

namespace operationcatalog {

namespace {

bool isHorizontalWhitespace(char32_t c)
{
    // Tab is a control character in Unicode, not a space separator, so it needs its own test. Line
    // breaks are not matched.
    return c == u'\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

}  // namespace

bool isNewlineCharacter(char32_t c)
{
    // The range covers LF, vertical tab, form feed and CR; the others are next line, line
    // separator and paragraph separator.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

QStringList splitNewlines(QStringView text)
{
    // There is one more piece than there are breaks, so the list is never empty: an empty text
    // gives one empty piece, and "a\n" gives "a" and an empty piece.
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isNewlineCharacter(text[i].unicode()))
            continue;
        pieces.append(text.mid(start, i - start).toString());
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;  // CR LF is one line break
        start = i + 1;
    }
    pieces.append(text.mid(start).toString());
    return pieces;
}

QString trimHorizontalWhitespace(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalWhitespace(text[begin].unicode()))
        ++begin;
    while (end > begin && isHorizontalWhitespace(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin).toString();
}

Entry catalog(const QString& name, const std::optional<QString>& direction)
{
    if (name == u"chrome_scroll") {
        // Case is ignored, and a missing or different direction counts as down.
        const bool up = direction && direction->toLower() == u"up";
        return {up ? QStringLiteral("向上滚动页面") : QStringLiteral("向下滚动页面"), QStringLiteral("arrow.up.arrow.down")};
    }
    if (const tooltraits::Row* row = tooltraits::find(name); row && !row->action.isEmpty())
        return {row->action, row->icon};
    // Double underscores are replaced before single ones, which would otherwise turn each pair
    // into two spaces. For example, "mcp__files__read_file" becomes "files · read file".
    QString readable = name;
    readable.remove(QStringLiteral("mcp__"));
    readable.replace(QStringLiteral("__"), QStringLiteral(" \u00B7 "));
    readable.replace(u'_', u' ');
    readable = text::trimmed(readable);
    const QString action = readable.isEmpty() ? QStringLiteral("执行扩展操作")
                                              : QStringLiteral("调用 ") + text::graphemePrefix(readable, 32);
    return {action, QStringLiteral("puzzlepiece.extension")};
}

std::optional<QString> cleanShortInput(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    // Line breaks become spaces first, and the secret test sees the whole line before it is cut,
    // so a secret beyond the cut still suppresses the summary.
    const QString oneLine = text::trimmed(splitNewlines(*value).join(u' '));
    if (oneLine.isEmpty() || secretpattern::matches(oneLine))
        return std::nullopt;
    // 36 characters pass unchanged; from 37 on, 35 are kept and the ellipsis makes 36 again.
    if (text::graphemeCount(oneLine) < 37)
        return oneLine;
    return text::graphemePrefix(oneLine, 35) + QStringLiteral("\u2026");
}

std::optional<QString> commandSummary(const QString& command)
{
    const std::optional<QString> shortForm = cleanShortInput(command);
    if (!shortForm)
        return std::nullopt;
    // The command must start with curl followed by whitespace, so "curlx" or a curl later in a
    // pipeline keeps the plain short form. That form was computed first, so a command with a
    // secret has already returned none.
    static const IcuRegex curl(QStringLiteral("^(?:/usr/bin/)?curl\\s"));
    static const IcuRegex address(QStringLiteral("https?://[^\\s\"'|;&<>]+"));
    const QString trimmed = text::trimmed(command);
    if (curl.contains(trimmed)) {
        if (const auto match = address.firstMatch(trimmed)) {
            // This form has its own limit: 5 characters for "curl " plus up to 54 of address, so
            // it can exceed the 36 of the short form.
            if (const auto summary = cleanURLSummary(match->captured(trimmed)))
                return QStringLiteral("curl ") + *summary;
        }
    }
    return shortForm;
}

std::optional<QString> cleanURLSummary(const QString& text)
{
    const QString trimmed = text::trimmed(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty()) {
        // The path is shown decoded, and a bare "/" is dropped so that a site's root shows as the
        // host alone.
        QString path = url.path(QUrl::FullyDecoded);
        if (path == u"/")
            path.clear();
        return text::graphemePrefix(url.host() + path, 54);
    }
    QString bare = trimmed;
    bare.remove(QStringLiteral("https://"));
    bare.remove(QStringLiteral("http://"));
    // The first non-empty piece between "?" and "#" marks.
    QString first = bare;
    qsizetype start = 0;
    // The loop runs one past the end so that the last piece is closed too. With "a/b?x" it stops
    // at index 3 and takes "a/b"; with "?x" the empty piece at the start is skipped and "x" is
    // taken. If there are only marks, the whole text stays.
    for (qsizetype i = 0; i <= bare.size(); ++i) {
        if (i < bare.size() && bare[i] != u'?' && bare[i] != u'#')
            continue;
        if (i > start) {
            first = bare.mid(start, i - start);
            break;
        }
        start = i + 1;
    }
    if (first.isEmpty())
        return std::nullopt;
    return text::graphemePrefix(first, 54);
}

std::optional<QString> cleanPreviewSummary(const QString& text)
{
    // Only the very first line counts: if it is blank the result is none, even when later lines
    // have text.
    const QString first = text::trimmed(splitNewlines(text).value(0));
    if (first.isEmpty() || secretpattern::matches(first))
        return std::nullopt;
    return text::graphemePrefix(first, 46);
}

std::optional<QString> extractURLSummary(const QString& text)
{
    const QStringList lines = splitNewlines(text);
    static const QStringList labels{QStringLiteral("URL:"), QStringLiteral("URL："), QStringLiteral("网址："),
                                    QStringLiteral("已打开："), QStringLiteral("网页已打开：")};
    // An address in any of the first six lines wins over a title, even a title that stands above
    // it. A label with nothing after it yields no summary, and the search goes on.
    for (qsizetype i = 0; i < std::min<qsizetype>(6, lines.size()); ++i) {
        const QString line = trimHorizontalWhitespace(lines[i]);
        for (const QString& label : labels) {
            if (line.startsWith(label)) {
                if (const auto summary = cleanURLSummary(trimHorizontalWhitespace(QStringView(line).mid(label.size()))))
                    return summary;
            }
        }
        if (line.startsWith(u"https://") || line.startsWith(u"http://")) {
            if (const auto summary = cleanURLSummary(line))
                return summary;
        }
    }
    // Reached only when no address was found. An empty title ends the label loop, and the next
    // line is tried.
    for (qsizetype i = 0; i < std::min<qsizetype>(4, lines.size()); ++i) {
        const QString line = trimHorizontalWhitespace(lines[i]);
        for (const QString& label : {QStringLiteral("标题："), QStringLiteral("Title:")}) {
            if (line.startsWith(label)) {
                const QString rest = trimHorizontalWhitespace(QStringView(line).mid(label.size()));
                if (!rest.isEmpty())
                    return text::graphemePrefix(rest, 42);
                break;
            }
        }
    }
    return std::nullopt;
}

}  // namespace operationcatalog
