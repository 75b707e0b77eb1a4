/*
 * Searches one file on a worker thread and leaves the result in the object for the scan to
 * collect. process opens and reads the file, rules out binary data, tests the whole content for
 * the query and only then splits it into lines and builds an excerpt block for each matching line.
 * The outcome is raised step by step, so an early return leaves the last stage reached.
 */
#include "projects/SearchedFile.h"

#include "base/Text.h"

#include <QList>
#include <QStringList>
#include <QStringView>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProjectSearch {

namespace {

bool isLineBreak(char16_t u)
{
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Lines split at every break; CR LF is one break; a trailing break leaves a last empty line.
QList<QStringView> splitLines(QStringView text)
{
    // The views point into the given text, which must outlive them. "a\r\nb\n" gives "a", "b" and
    // "", and an empty text gives one empty line.
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (!isLineBreak(u))
            continue;
        lines.append(text.sliced(start, i - start));
        if (u == 0x0D && i + 1 < text.size() && text.at(i + 1).unicode() == 0x0A)
            ++i;
        start = i + 1;
    }
    lines.append(text.sliced(start));
    return lines;
}

bool needsEscaping(const QString& path)
{
    // Control and format characters, such as a line break or a direction mark, could break up or
    // disguise the block's heading line. A quote or backslash alone does not cause escaping.
    for (QChar c : path) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

QString escaped(const QString& path)
{
    QString out = QStringLiteral("\"");
    for (QChar c : path) {
        if (c == u'"' || c == u'\\') {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (c == u'\t') {
            out += QStringLiteral("\\t");
        } else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
        } else {
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

// One excerpt: at most 360 characters from startGrapheme, with "…" at cut ends.
QString excerpt(QStringView line, qsizetype startGrapheme)
{
    // Both cuts are counted in graphemes and turned into string offsets, so a combined character
    // is not split.
    const qsizetype from = startGrapheme > 0 ? text::graphemeOffset(line, startGrapheme) : 0;
    const QStringView rest = line.sliced(from);
    const qsizetype length = text::graphemeOffset(rest, 360);
    QString out;
    if (from > 0)
        out += QStringLiteral("…");
    out += rest.first(length);
    if (length < rest.size())
        out += QStringLiteral("…");
    return out;
}

QString matchBlock(const QList<QStringView>& lines, qsizetype index, qsizetype at, const QString& shown, int context)
{
    QStringList out{shown + QLatin1Char(':') + QString::number(index + 1)};
    const qsizetype first = std::max<qsizetype>(0, index - context);
    const qsizetype last = std::min<qsizetype>(lines.size() - 1, index + context);
    for (qsizetype i = first; i <= last; ++i) {
        const QStringView line = lines.at(i);
        qsizetype start = 0;
        // The matching line starts 70 graphemes before the hit, so a late hit stays within the 360
        // shown. A hit at grapheme 200 gives an excerpt from 130 up to 490; one at 50 starts at 0.
        // Context lines start at their beginning.
        if (i == index)
            start = std::max<qsizetype>(0, text::graphemeCount(line.first(at)) - 70);
        out.append((i == index ? QStringLiteral("> ") : QStringLiteral("  ")) + QString::number(i + 1) +
                   QStringLiteral(" | ") + excerpt(line, start));
    }
    return out.join(QLatin1Char('\n'));
}

}  // namespace

void SearchedFile::process(const Options& options, const Limits& limits, const QByteArray& queryUtf8,
                           QByteArray& buffer, const std::atomic<bool>& stop)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has taken the name, and O_NOFOLLOW
    // refuses a link; fstat then checks the very file that was opened.
    DirectoryHandle handle(::openat(folder->fd(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!handle.isOpen())
        return;
    struct stat st {};
    if (::fstat(handle.fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limits.fileBytes)
        return;
    // The extra byte reveals a file that grew beyond the limit after fstat: got can then reach
    // fileBytes + 1.
    if (buffer.size() != limits.fileBytes + 1)
        buffer = QByteArray(limits.fileBytes + 1, Qt::Uninitialized);
    char* data = buffer.data();
    qsizetype got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(handle.fd(), data + got, size_t(buffer.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (n == 0)
            break;
        got += n;
        // A regular file holds what fstat gave: no read to find its end.
        if (got == st.st_size)
            break;
    }
    handle = DirectoryHandle();
    bytes = got;
    // Set before the checks, so that content refused below still counts as read. Earlier returns
    // leave skipped.
    outcome = Outcome::notText;
    if (got > limits.fileBytes)
        return;
    const QByteArrayView view(data, got);
    // One pass: a control byte other than tab, LF, FF or CR means binary;
    // text of ASCII alone needs no UTF-8 check.
    // Byte-wide operations only, so the loop runs on vectors.
    unsigned char control = 0;
    unsigned char high = 0;
    for (char c : view) {
        const auto b = static_cast<unsigned char>(c);
        control |= static_cast<unsigned char>((b < 0x20) & (b != '\t') & (b != '\n') & (b != '\f') & (b != '\r'));
        // Gathers the high bits: the bytes C3 A9 of "é" give EB, whose top bit asks for the UTF-8
        // check.
        high |= b;
    }
    if (control)
        return;
    if ((high & 0x80) && !view.isValidUtf8())
        return;
    outcome = Outcome::text;
    // Comparing the raw bytes spares decoding a file without the query. Ignoring case needs the
    // decoded text, so that test comes after the conversion.
    if (options.caseSensitive && !view.contains(queryUtf8))
        return;
    const Qt::CaseSensitivity sensitivity = options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString text = QString::fromUtf8(view);
    if (!options.caseSensitive && !text.contains(options.query, sensitivity))
        return;

    outcome = Outcome::matched;
    const QString nameText = QString::fromUtf8(name.data(), qsizetype(name.size()));
    const QString path = prefix.isEmpty() ? nameText : prefix + QLatin1Char('/') + nameText;
    const QString shown = needsEscaping(path) ? escaped(path) : path;
    const QList<QStringView> split = splitLines(text);
    lines = split.size();
    qint64 output = 0;
    for (qsizetype i = 0; i < split.size(); ++i) {
        if (i % 128 == 0 && stop.load(std::memory_order_relaxed)) {
            outcome = Outcome::abandoned;
            return;
        }
        // Only the first hit in a line counts, so a line yields at most one block.
        const qsizetype at = split.at(i).indexOf(options.query, 0, sensitivity);
        if (at < 0)
            continue;
        Block block{i, matchBlock(split, i, at, shown, options.context), 0};
        block.size = text::utf8Size(block.text);
        // The size is added before the limit test, so the block that reaches the limit is kept.
        output += block.size;
        blocks.push_back(std::move(block));
        // The scan stops at this block at the latest.
        if (output >= limits.outputBytes || qsizetype(blocks.size()) >= options.maxResults)
            return;
    }
}

}  // namespace ProjectSearch
