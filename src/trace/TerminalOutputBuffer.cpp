/*
 * Turns raw process output into display lines. append() gathers bytes until a newline, then
 * finishLine() decodes, cleans and possibly masks them before adding the result to the list of
 * completed lines. The oversized and private-key flags carry what masking needs from one chunk or
 * line to the next. preview() runs the same step on a copy, so an unfinished line is masked by the
 * same rules without being consumed.
 */
#include "trace/TerminalOutputBuffer.h"

#include "base/IcuRegex.h"
#include "base/Text.h"
#include "trace/SecretPattern.h"

#include <unicode/uchar.h>

namespace {

const IcuRegex& escapes()
{
    static const IcuRegex compiled(
        QStringLiteral("\\x1B(?:\\[[0-?]*[ -/]*[@-~]|\\][^\\x07\\x1B]*(?:\\x07|\\x1B\\\\|$))"));
    return compiled;
}

// Keeps tabs; drops every other scalar of category Cc or Cf.
QString withoutControls(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        // A surrogate pair is judged as one code point; its halves taken singly have neither
        // category tested below, so a format character beyond U+FFFF would stay in the text.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        const int8_t type = u_charType(UChar32(c));
        if (c == u'\t' || (type != U_CONTROL_CHAR && type != U_FORMAT_CHAR))
            out.append(text.mid(i, width));
        i += width - 1;
    }
    return out;
}

QString cleaned(QStringView decoded)
{
    // Escape sequences go first: dropping the ESC character alone would leave the rest of a colour
    // code, such as "[31m", as visible text.
    return withoutControls(escapes().replaceAll(decoded, QString()));
}

bool opensPrivateKey(const QString& line)
{
    return line.contains(u"-----BEGIN") && line.contains(u"PRIVATE KEY");
}

bool closesPrivateKey(const QString& line)
{
    return line.contains(u"-----END") && line.contains(u"PRIVATE KEY");
}

// What a line that a progress display rewrote with carriage returns shows in
// a terminal: its last non-blank frame. A carriage return that only ends the
// line is no frame break.
QStringView lastFrame(QStringView decoded)
{
    while (decoded.endsWith(u'\r'))
        decoded.chop(1);
    qsizetype end = decoded.size();
    // Walks back frame by frame: for "50%\r   " the last frame is blank, so end moves to 3 and
    // "50%" is returned.
    while (end > 0) {
        const qsizetype cr = decoded.lastIndexOf(u'\r', end - 1);
        const QStringView frame = decoded.mid(cr + 1, end - cr - 1);
        if (!text::isBlank(frame) || cr < 0)
            return frame;
        end = cr;
    }
    return decoded;
}

}  // namespace

void TerminalOutputBuffer::append(QByteArrayView data)
{
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype stop = data.indexOf('\n', pos);
        const bool found = stop >= 0;
        if (!found)
            stop = data.size();
        const qsizetype room = std::max<qsizetype>(0, kMaxPendingBytes - m_line.size());
        const qsizetype length = stop - pos;
        m_line.append(data.data() + pos, std::min(room, length));
        // The excess bytes are dropped, so the kept part can't show whether a secret followed; the
        // flag makes finishLine() mask the line.
        if (room < length)
            m_oversized = true;
        if (!found)
            return;
        finishLine();
        pos = stop + 1;
    }
}

void TerminalOutputBuffer::finishLine()
{
    const QString decoded = QString::fromUtf8(m_line);
    // The whole line, every rewritten frame included, decides masking.
    const QString line = cleaned(decoded);
    if (opensPrivateKey(line))
        m_privateKey = true;
    QString display = secretpattern::mask();
    if (!m_oversized && !m_privateKey && !secretpattern::matches(line)) {
        const bool rewritten = decoded.left(decoded.size() - 1).contains(u'\r');
        const QString shown = rewritten ? cleaned(lastFrame(decoded)) : line;
        display = text::graphemeSuffix(shown, kMaxLineCharacters);
    }
    if (m_completed.size() >= kMaxLines)
        m_completed.removeFirst();
    m_completed.append(display);
    // Cleared only after the line was added, so the END line is masked like the BEGIN line and the
    // lines between.
    if (closesPrivateKey(line))
        m_privateKey = false;
    m_line.clear();
    m_oversized = false;
}

std::optional<QString> TerminalOutputBuffer::preview() const
{
    TerminalOutputBuffer copy = *this;
    if (!copy.m_line.isEmpty())
        copy.finishLine();
    QString joined = copy.m_completed.join(u'\n');
    qsizetype begin = 0;
    qsizetype end = joined.size();
    auto isNewline = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028)
            || c == QChar(0x2029);
    };
    while (begin < end && isNewline(joined[begin]))
        ++begin;
    while (end > begin && isNewline(joined[end - 1]))
        --end;
    if (begin == end)
        return std::nullopt;
    // The character limit applies a second time, now to the joined text, so 28 long lines together
    // still give at most 2,400 characters, taken from the end.
    return text::graphemeSuffix(QStringView(joined).mid(begin, end - begin), kMaxLineCharacters);
}

std::optional<QString> TerminalOutputBuffer::previewOf(QByteArrayView output)
{
    TerminalOutputBuffer buffer;
    buffer.append(output);
    return buffer.preview();
}
