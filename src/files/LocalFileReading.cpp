/*
 * Builds the texts that answer directory listings and file reads, each cut to a budget counted in
 * graphemes. A single file goes through argument checks and then one of two forms, plain text from
 * a start line or a numbered range whose footer tells how to go on. A batch keeps one running
 * budget over its files and stops at the first text that does not fit. Paths arrive in pairs: the
 * target is opened, the requested one is only shown.
 */
#include "files/LocalFileReading.h"

#include "base/Errors.h"
#include "base/FileError.h"
#include "base/RawName.h"
#include "base/Text.h"
#include "files/LocalTextFile.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <dirent.h>
#include <memory>

namespace LocalFiles {

namespace {

constexpr qsizetype kEntries = 200;
// This and the two limits below count graphemes as text::graphemeCount does, not QString units, so
// they must not be compared with size().
constexpr qsizetype kListingCharacters = 24000;
constexpr qsizetype kFileCharacters = 24000;
constexpr qsizetype kBatchCharacters = 48000;

const QString& batchMarker()
{
    static const QString marker = QStringLiteral("\n（批量输出已截断）");
    return marker;
}

bool isNewline(char16_t c)
{
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

// Offset just past the newline character at or after from, or -1.
qsizetype afterNextNewline(const QString& text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (!isNewline(text[i].unicode()))
            continue;
        // "\r\n" is one line end: for "a\r\nb" from 0 the result is 3, not 2.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            return i + 2;
        return i + 1;
    }
    return -1;
}

// Lines at every newline character; a final newline adds no line.
QStringList newlinePieces(const QString& text)
{
    // Empty text gives one empty piece, "a\n" gives only "a", and "a\n\n" gives "a" and an empty
    // piece.
    QStringList pieces;
    qsizetype start = 0;
    for (;;) {
        qsizetype i = start;
        while (i < text.size() && !isNewline(text[i].unicode()))
            ++i;
        pieces.append(text.mid(start, i - start));
        if (i >= text.size())
            break;
        start = afterNextNewline(text, i);
        if (start >= text.size()) {
            // The text ends with a newline: its empty last piece is dropped.
            break;
        }
    }
    return pieces;
}

// Code-point order of the canonically composed names.
bool nameLess(const QString& a, const QString& b)
{
    // Comparing code points matters beyond U+FFFF: as UTF-16 units, the surrogates of U+1F600
    // would sort before U+FF01.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

QString plainReading(const QString& text, const QString& requested, qint64 startLine)
{
    qsizetype position = 0;
    for (qint64 line = 1; line < startLine; ++line) {
        position = afterNextNewline(text, position);
        if (position < 0)
            throw WorkspaceError(QStringLiteral("起始行超出文件范围。"));
    }
    const QStringView rest = QStringView(text).mid(position);
    const QString taken = text::graphemePrefix(rest, kFileCharacters);
    QString result = QStringLiteral("文件：") + requested + QLatin1Char('\n') + taken;
    // Both sizes are in QString units here, so a shorter prefix means that something was cut.
    if (taken.size() < rest.size())
        result += QStringLiteral("\n（剩余内容已截断，可使用 start_line / end_line 分段读取）");
    return result;
}

QString numberedReading(const QString& text, const QString& requested, qint64 startLine, std::optional<qint64> endLine)
{
    QString unified = text;
    // Lines end at "\n" or "\r\n" here; a lone "\r" stays inside its line.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = unified.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    const qint64 total = lines.size();
    if (startLine > total)
        throw WorkspaceError(QStringLiteral("起始行 ") + QString::number(startLine) + QStringLiteral(" 超出文件总行数（共 ")
                             + QString::number(total) + QStringLiteral(" 行）。"));
    // An end line past the file is cut to the last line rather than refused.
    const qint64 last = (!endLine || *endLine >= total) ? total : *endLine;

    QString listing;
    qsizetype characters = 0;
    qint64 shownEnd = startLine - 1;
    for (qint64 number = startLine; number <= last; ++number) {
        const QString entry = QString::number(number) + QStringLiteral(" | ") + lines[number - 1] + QLatin1Char('\n');
        const qsizetype size = text::graphemeCount(entry);
        if (characters + size > kListingCharacters) {
            // Without this case the answer would hold no line at all. The prefix is one short of
            // the budget to leave room for the newline.
            if (number == startLine) {
                // One line longer than the whole budget: show its beginning.
                listing = text::graphemePrefix(entry, kListingCharacters - 1) + QLatin1Char('\n');
                shownEnd = number;
            }
            break;
        }
        listing += entry;
        characters += size;
        shownEnd = number;
    }
    QString footer;
    if (shownEnd < total)
        footer = QStringLiteral("\n（共 ") + QString::number(total) + QStringLiteral(" 行，当前显示第 ") + QString::number(startLine)
                 + QStringLiteral("–") + QString::number(shownEnd) + QStringLiteral(" 行；可传 start_line=")
                 + QString::number(shownEnd + 1) + QStringLiteral(" 继续读取）");
    else
        footer = QStringLiteral("\n（共 ") + QString::number(total) + QStringLiteral(" 行）");
    return QStringLiteral("文件：") + requested + QLatin1Char('\n') + listing + footer;
}

std::optional<qint64> integerArgument(const QJsonObject& arguments, const char* key)
{
    const QJsonValue value = arguments.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Fractions, NaN and infinities count as absent, so 2.0 gives 2 and 2.5 gives nothing. The
    // bound lies below 2^53, where a double still holds integers exactly, and keeps the cast in
    // range.
    if (number != std::floor(number) || std::abs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

}  // namespace

QString listDirectory(const QString& target, const QString& requested)
{
    DIR* folder = ::opendir(rawname::encoded(target).constData());
    if (!folder)
        throw FileError(QStringLiteral("opendir"), target, errno);
    // Closes the folder on the throwing paths too.
    std::unique_ptr<DIR, int (*)(DIR*)> closer(folder, ::closedir);
    QStringList names;
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            if (errno != 0)
                throw FileError(QStringLiteral("readdir"), target, errno);
            break;
        }
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(rawname::decoded(name));
    }
    std::sort(names.begin(), names.end(), nameLess);
    // The cut comes after sorting, and the count in the heading is of all names: 350 entries show
    // "共 350 项" above the first 200.
    const QString listing = text::graphemePrefix(names.mid(0, kEntries).join(QLatin1Char('\n')), kListingCharacters);
    return QStringLiteral("目录：") + requested + QStringLiteral("\n共 ") + QString::number(names.size()) + QStringLiteral(" 项\n")
           + listing;
}

QString readTextFile(const QString& target, const QString& requested, const QJsonObject& arguments)
{
    const QString text = readText(target);
    const qint64 startLine = integerArgument(arguments, "start_line").value_or(1);
    const std::optional<qint64> endLine = integerArgument(arguments, "end_line");
    const bool lineNumbers = arguments.value(QStringLiteral("line_numbers")) == QJsonValue(true);
    if (startLine < 1)
        throw WorkspaceError(QStringLiteral("起始行从 1 开始。"));
    if (endLine && *endLine < startLine)
        throw WorkspaceError(QStringLiteral("结束行 end_line 不能小于 start_line。"));
    // An end line alone turns numbering on, because only the numbered form can stop at a line.
    if (lineNumbers || endLine)
        return numberedReading(text, requested, startLine, endLine);
    return plainReading(text, requested, startLine);
}

QString readMultipleFiles(const QList<QPair<QString, QString>>& files, bool lineNumbers)
{
    // Room for the marker is held back from each budget, so it can still be added wherever the
    // text is cut. It has 10 graphemes: a first header of 6 leaves 48000 - 6 - 10 = 47984 for the
    // text.
    const qsizetype markerSize = text::graphemeCount(batchMarker());
    QString output;
    qsizetype outputSize = 0;
    for (const auto& [resolvedPath, requested] : files) {
        const QString header = (output.isEmpty() ? QString() : QStringLiteral("\n\n")) + QStringLiteral("文件：") + requested
                               + QLatin1Char('\n');
        const QString text = readText(resolvedPath);
        const qsizetype headerSize = text::graphemeCount(header);
        const qsizetype room = kBatchCharacters - outputSize;
        // Reached when earlier files used up the room: a header is not begun unless it and the
        // marker both fit.
        if (room < headerSize + markerSize)
            return text::graphemePrefix(output, kBatchCharacters - markerSize) + batchMarker();
        output += header;
        outputSize += headerSize;
        qsizetype budget = room - headerSize - markerSize;
        if (lineNumbers) {
            const QStringList lines = newlinePieces(text);
            for (qsizetype i = 0; i < lines.size(); ++i) {
                // Numbers start again at 1 for each file, and the last line gets a newline even
                // when the file has none.
                const QString entry = QString::number(i + 1) + QStringLiteral(" | ") + lines[i] + QLatin1Char('\n');
                const qsizetype size = text::graphemeCount(entry);
                // The line that does not fit is shown as far as the budget goes, and the files
                // after it are not read.
                if (budget < size)
                    return output + text::graphemePrefix(entry, budget) + batchMarker();
                output += entry;
                outputSize += size;
                budget -= size;
            }
        } else {
            const qsizetype size = text::graphemeCount(text);
            if (size > budget)
                return output + text::graphemePrefix(text, budget) + batchMarker();
            output += text;
            outputSize += size;
        }
    }
    return output;
}

}  // namespace LocalFiles
