/*
 * Applies text replacements to a file's bytes and explains failed ones. EditHunk::parse turns the
 * arguments into checked hunks, and applySurgicalEdit tries three ever looser ways of finding the
 * old text: exact bytes, the same text with the file's line endings, then whole lines without
 * trailing blanks. A stage that finds nothing hands on to the next, but an ambiguous match throws
 * at once, and the last stage throws when nothing fits. lineHint is separate: it points to the
 * line that shares most words with the old text.
 */
#include "files/SurgicalEdit.h"

#include "base/Errors.h"
#include "files/LocalTextFile.h"

#include <QJsonArray>
#include <QSet>
#include <optional>

namespace LocalFiles {

namespace {

const QString& tooLarge()
{
    static const QString message = QStringLiteral("修改后超出文本文件大小范围。");
    return message;
}

// Keys are tried in the order given, and a key whose value is not a string is passed over, so a
// numeric "old_text" still lets a string "target" count.
std::optional<QString> firstText(const QJsonObject& source, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue value = source.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
    }
    return std::nullopt;
}

QByteArray crlfToLf(QByteArray bytes)
{
    return bytes.replace("\r\n", "\n");
}

QByteArray lfToCrlf(QByteArray bytes)
{
    return bytes.replace("\n", "\r\n");
}

// Stage 1: the exact bytes. Nothing found gives no value.
std::optional<EditResult> replaceBytes(const QByteArray& original, const QByteArray& needle, const QByteArray& replacement,
                                       bool replaceAll)
{
    if (needle.isEmpty())
        return std::nullopt;
    const qsizetype first = original.indexOf(needle);
    if (first < 0)
        return std::nullopt;
    if (!replaceAll) {
        // Searching from first + 1 also finds overlapping matches: "aa" in "aaa" occurs at 0 and 1
        // and is refused as ambiguous.
        if (original.indexOf(needle, first + 1) >= 0)
            throw WorkspaceError(
                QStringLiteral("原文匹配到多处，未修改文件。请附上更多相邻代码上下文，或显式传 replace_all=true。"));
        QByteArray output = original;
        output.replace(first, needle.size(), replacement);
        return EditResult{output, 1};
    }
    QByteArray output;
    output.reserve(original.size());
    int count = 0;
    qsizetype position = 0;
    for (qsizetype found = first; found >= 0; found = original.indexOf(needle, position)) {
        output.append(original.constData() + position, found - position);
        if (output.size() + replacement.size() > kTextLimit)
            throw WorkspaceError(tooLarge());
        output.append(replacement);
        ++count;
        // Continues behind the match in the original, so inserted text is never searched and
        // matches do not overlap: "aa" in "aaa" is replaced once.
        position = found + needle.size();
    }
    output.append(original.constData() + position, original.size() - position);
    return EditResult{output, count};
}

// Stage 2: the same text with the file's line endings.
std::optional<EditResult> replaceWithLineEndings(const QByteArray& original, const QByteArray& oldBytes,
                                                 const QByteArray& newBytes, bool replaceAll)
{
    const bool fileHasCrlf = original.contains("\r\n");
    if (!oldBytes.contains("\r\n")) {
        // Without a line feed in the old text, or CRLF in the file, conversion would repeat the
        // search that stage 1 already made.
        if (!fileHasCrlf || !oldBytes.contains('\n'))
            return std::nullopt;
        // New text that already holds CRLF is taken as it is, because converting it again would
        // give "\r\r\n".
        return replaceBytes(original, lfToCrlf(oldBytes), newBytes.contains("\r\n") ? newBytes : lfToCrlf(newBytes), replaceAll);
    }
    // Old text and file both use CRLF, so stage 1 has already compared them in that form.
    if (fileHasCrlf)
        return std::nullopt;
    return replaceBytes(original, crlfToLf(oldBytes), crlfToLf(newBytes), replaceAll);
}

// A line without one trailing carriage return and without trailing spaces and tabs.
QByteArray normalizedLine(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t'))
        line.chop(1);
    return line;
}

struct Line {
    qsizetype start;
    qsizetype end;  // just past the last byte, line feed excluded
};

// Splits at line feeds only and keeps a carriage return inside its line. The result has at least
// one line, and a final feed adds an empty one: "a\nb\n" gives {0,1}, {2,3} and {4,4}.
QList<Line> linesOf(const QByteArray& bytes)
{
    QList<Line> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype feed = bytes.indexOf('\n', start);
        if (feed < 0) {
            lines.append({start, bytes.size()});
            return lines;
        }
        lines.append({start, feed});
        start = feed + 1;
    }
}

// Stage 3: whole lines compared without trailing blanks.
EditResult replaceLines(const QByteArray& original, const QByteArray& oldBytes, const QByteArray& newBytes, bool replaceAll)
{
    const QList<Line> fileLines = linesOf(original);
    QList<Line> oldLines = linesOf(oldBytes);
    const bool oldEndsWithFeed = oldBytes.endsWith('\n');
    // The empty line after a final feed is no line to match; the feed itself is required and
    // consumed through oldEndsWithFeed below.
    if (oldEndsWithFeed)
        oldLines.removeLast();
    const qsizetype k = oldLines.size();

    // Normalized copies serve the comparison only; the offsets in fileLines still refer to the
    // original bytes, which the output is cut from.
    QList<QByteArray> fileNormalized;
    fileNormalized.reserve(fileLines.size());
    for (const Line& line : fileLines)
        fileNormalized.append(normalizedLine(original.mid(line.start, line.end - line.start)));
    QList<QByteArray> oldNormalized;
    for (const Line& line : oldLines)
        oldNormalized.append(normalizedLine(oldBytes.mid(line.start, line.end - line.start)));

    struct Match {
        qsizetype start;
        qsizetype end;
    };
    QList<Match> matches;
    const qsizetype lineCount = fileLines.size();
    qsizetype i = 0;
    while (k > 0 && i + k <= lineCount) {
        const qsizetype j = i + k - 1;
        // The file's last line has no line feed after it, so old text that ends with one cannot
        // match there: "b\n" does not fit the end of "a\nb".
        if (oldEndsWithFeed && j == lineCount - 1) {
            ++i;
            continue;
        }
        bool equal = true;
        for (qsizetype n = 0; n < k && equal; ++n)
            equal = fileNormalized[i + n] == oldNormalized[n];
        if (!equal) {
            ++i;
            continue;
        }
        // The span takes in the last line's trailing blanks, and its feed only if the old text had
        // one. Otherwise a carriage return stays outside, to remain with its feed. In "a
        // \r\nb\r\n", old text "a\nb" matches lines {0,3} and {4,6}; end goes from 6 to 5, so new
        // text "c" gives "c\r\n".
        qsizetype end = fileLines[j].end;
        if (oldEndsWithFeed)
            end += 1;
        else if (end > fileLines[j].start && original[end - 1] == '\r')
            end -= 1;
        if (!replaceAll && !matches.isEmpty())
            throw WorkspaceError(QStringLiteral("原文匹配到多处，未修改文件。"));
        matches.append({fileLines[i].start, end});
        // Replacing all steps over the whole match so that spans stay apart; otherwise it moves
        // one line, so that an overlapping second match is noticed and refused.
        i += replaceAll ? k : 1;
    }
    if (matches.isEmpty())
        throw WorkspaceError(QStringLiteral("原文没有匹配，未修改文件。"));

    // Reduced to LF first so that mixed endings in the new text do not become "\r\r\n" when
    // converted for a CRLF file.
    QByteArray replacement = crlfToLf(newBytes);
    if (original.contains("\r\n"))
        replacement = lfToCrlf(replacement);

    QByteArray output;
    qsizetype position = 0;
    for (const Match& match : matches) {
        output.append(original.constData() + position, match.start - position);
        if (output.size() + replacement.size() > kTextLimit)
            throw WorkspaceError(tooLarge());
        output.append(replacement);
        position = match.end;
    }
    output.append(original.constData() + position, original.size() - position);
    return EditResult{output, int(matches.size())};
}

bool isNewline(char16_t c)
{
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

// Splits at more separators than linesOf does, and takes CRLF as one break. The text after the
// last break is added even when empty, so there is at least one line.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isNewline(text[i].unicode()))
            continue;
        lines.append(text.mid(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}

// Letters, numbers and the underscore form words; everything else, combining marks included,
// separates them. Chinese text without spaces or punctuation is therefore one long word.
bool isWordScalar(char32_t scalar)
{
    if (scalar == U'_')
        return true;
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other: return true;
    default: return false;
    }
}

QSet<QString> wordsOf(const QString& text)
{
    QSet<QString> words;
    QList<char32_t> current;
    auto flush = [&] {
        if (!current.isEmpty())
            words.insert(QString::fromUcs4(current.constData(), current.size()));
        current.clear();
    };
    // Goes by code points, so a character stored as a surrogate pair is classified as a whole.
    for (char32_t scalar : text.toUcs4()) {
        if (isWordScalar(scalar))
            current.append(scalar);
        else
            flush();
    }
    // Adds the word that runs up to the end of the text.
    flush();
    return words;
}

}  // namespace

QList<EditHunk> EditHunk::parse(const QJsonObject& arguments)
{
    const QString arrayMessage = QStringLiteral("请提供非空 edits 数组，或单独提供 old_text 和 new_text。");
    QList<QJsonObject> sources;
    if (arguments.contains(QStringLiteral("edits"))) {
        const QJsonValue edits = arguments.value(QStringLiteral("edits"));
        if (!edits.isArray() || edits.toArray().isEmpty())
            throw WorkspaceError(arrayMessage);
        for (const QJsonValue& element : edits.toArray()) {
            if (!element.isObject())
                throw WorkspaceError(arrayMessage);
            sources.append(element.toObject());
        }
        // With an edits array, these keys at the top level are refused instead of ignored, since
        // it would be unclear which edit is meant.
        for (const char* key : {"old_text", "old_string", "oldText", "target", "new_text", "new_string", "newText", "replacement",
                                "replace_all"}) {
            if (arguments.contains(QLatin1String(key)))
                throw WorkspaceError(arrayMessage);
        }
    } else {
        sources.append(arguments);
    }

    QList<EditHunk> hunks;
    for (qsizetype n = 0; n < sources.size(); ++n) {
        const QJsonObject& source = sources[n];
        const std::optional<QString> oldText = firstText(source, {"old_text", "old_string", "oldText", "target"});
        const std::optional<QString> newText = firstText(source, {"new_text", "new_string", "newText", "replacement"});
        const QJsonValue flag = source.value(QStringLiteral("replace_all"));
        // Sizes and equality are taken on the UTF-8 bytes, which are what the edit works on. Empty
        // new text is allowed and deletes the match; empty old text is not, as it would match
        // everywhere. A missing replace_all counts as false, while any other non-boolean is
        // refused.
        const bool valid = oldText && newText && !oldText->isEmpty() && oldText->toUtf8().size() <= kTextLimit
                           && newText->toUtf8().size() <= kTextLimit && !newText->contains(QChar(0))
                           && oldText->toUtf8() != newText->toUtf8() && (flag.isUndefined() || flag.isBool());
        if (!valid)
            throw WorkspaceError(QStringLiteral("第 ") + QString::number(n + 1) + QStringLiteral(" 处修改需要有效原文和不同的新内容。"));
        hunks.append({*oldText, *newText, flag.isBool() && flag.toBool()});
    }
    return hunks;
}

EditResult applySurgicalEdit(const QByteArray& original, const QString& oldText, const QString& newText, bool replaceAll)
{
    const QByteArray oldBytes = oldText.toUtf8();
    const QByteArray newBytes = newText.toUtf8();
    // The order matters: a looser stage runs only after the stricter ones found nothing, so blanks
    // are disregarded only when no closer match exists.
    if (std::optional<EditResult> exact = replaceBytes(original, oldBytes, newBytes, replaceAll))
        return *exact;
    if (std::optional<EditResult> endings = replaceWithLineEndings(original, oldBytes, newBytes, replaceAll))
        return *endings;
    return replaceLines(original, oldBytes, newBytes, replaceAll);
}

QString lineHint(const QString& text, const QString& oldText)
{
    const QStringList lines = splitLines(text);
    const QSet<QString> wanted = wordsOf(oldText);
    qsizetype best = 0;
    qsizetype bestCount = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QSet<QString> words = wordsOf(lines[i]);
        qsizetype count = 0;
        for (const QString& word : wanted)
            count += words.contains(word) ? 1 : 0;
        if (count > bestCount) {
            bestCount = count;
            best = i;
        }
    }
    const qsizetype total = lines.size();
    const qsizetype line = best + 1;
    return QStringLiteral("文件共 ") + QString::number(total) + QStringLiteral(" 行，请检查第 ") + QString::number(line)
           + QStringLiteral(" 行附近，用 read_text_file(start_line=") + QString::number(std::max<qsizetype>(1, line - 5))
           + QStringLiteral(", end_line=") + QString::number(std::min(line + 10, total)) + QStringLiteral(", line_numbers=true) 核对。");
}

}  // namespace LocalFiles
