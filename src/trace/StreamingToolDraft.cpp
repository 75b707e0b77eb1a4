/*
 * Reads the JSON arguments of a tool call while they stream in and offers the top-level strings of
 * interest before the JSON is complete. append is a byte-wise scanner whose state lives in
 * members, so fragments may be split anywhere but must arrive in order. It stores the raw, still
 * escaped bytes of a string in a Field, and Field::text decodes them on demand, tolerating an
 * unfinished end. target, hasCode and preview are built on these fields, and a sensitive or
 * unreadable path holds the code preview back.
 */
#include "trace/StreamingToolDraft.h"

#include "base/HexDigit.h"
#include "base/Text.h"
#include "trace/OperationCatalog.h"
#include "trace/PathComponent.h"

namespace {

bool isWriteTool(const QString& tool)
{
    return tool == u"write_text_file" || tool == u"save_text" || tool == u"continue_file_draft";
}

void appendScalar(QString& out, char32_t scalar)
{
    // QString stores UTF-16, so a scalar above U+FFFF needs two units: U+1F600 becomes D83D DE00.
    if (scalar >= 0x10000) {
        out.append(QChar::highSurrogate(scalar));
        out.append(QChar::lowSurrogate(scalar));
    } else {
        out.append(QChar(char16_t(scalar)));
    }
}

}  // namespace

StreamingToolDraft::StreamingToolDraft(QString name) : m_name(std::move(name)) {}

std::optional<qint64> StreamingToolDraft::limit(const QString& tool, const QString& key)
{
    // The limits count raw bytes before decoding, so an escaped line break uses two. No value
    // means that the key is not captured at all.
    if (isWriteTool(tool) && key == u"content")
        return 72000;
    if (tool == u"edit_text_file" && (key == u"old_text" || key == u"new_text"))
        return 48000;
    if (key == u"path" || key == u"filename" || key == u"url" || key == u"site" || key == u"query")
        return 4096;
    return std::nullopt;
}

std::optional<QString> StreamingToolDraft::decodeJsonString(QByteArrayView content)
{
    // Decoding is all or nothing: one bad or cut-off sequence yields no value. Field::text relies
    // on this to notice an unfinished end.
    QString out;
    // Enough room for the result, since no sequence decodes to more UTF-16 units than it has
    // bytes.
    out.reserve(content.size());
    const qsizetype n = content.size();
    qsizetype i = 0;
    auto readHex4 = [&](qsizetype at) -> int {
        // Too few bytes and a non-hex digit both give -1, which cannot be confused with a value
        // from 0 to 0xFFFF.
        if (at + 4 > n)
            return -1;
        int value = 0;
        for (qsizetype k = 0; k < 4; ++k) {
            const int digit = json::hexDigit(content[at + k]);
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(content[i]);
        if (c == '"' || c < 0x20)
            return std::nullopt;
        if (c == '\\') {
            if (i + 1 >= n)
                return std::nullopt;
            const char e = content[i + 1];
            i += 2;
            switch (e) {
            case '"': out.append(u'"'); break;
            case '\\': out.append(u'\\'); break;
            case '/': out.append(u'/'); break;
            case 'b': out.append(u'\b'); break;
            case 'f': out.append(u'\f'); break;
            case 'n': out.append(u'\n'); break;
            case 'r': out.append(u'\r'); break;
            case 't': out.append(u'\t'); break;
            case 'u': {
                const int unit = readHex4(i);
                if (unit < 0)
                    return std::nullopt;
                i += 4;
                if (QChar::isHighSurrogate(char16_t(unit))) {
                    if (i + 6 > n || content[i] != '\\' || content[i + 1] != 'u')
                        return std::nullopt;
                    const int low = readHex4(i + 2);
                    if (low < 0 || !QChar::isLowSurrogate(char16_t(low)))
                        return std::nullopt;
                    i += 6;
                    appendScalar(out, QChar::surrogateToUcs4(char16_t(unit), char16_t(low)));
                } else if (QChar::isLowSurrogate(char16_t(unit))) {
                    return std::nullopt;
                } else {
                    out.append(QChar(char16_t(unit)));
                }
                break;
            }
            default: return std::nullopt;
            }
            continue;
        }
        if (c < 0x80) {
            out.append(QChar(char16_t(c)));
            ++i;
            continue;
        }
        // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
        int length = 0;
        char32_t scalar = 0;
        char32_t minimum = 0;
        // The lead byte sets the length and the smallest scalar allowed for that length. E4 BD A0
        // starts with 4, grows to 0x13D and then to 0x4F60.
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            scalar = c & 0x1F;
            minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            scalar = c & 0x0F;
            minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            scalar = c & 0x07;
            minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // A character split between two fragments ends up here until its remaining bytes arrive.
        if (i + length > n)
            return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(content[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            scalar = (scalar << 6) | (next & 0x3F);
        }
        // The minimum catches overlong forms: C0 AF would give 0x2F, which is below 0x80.
        if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
            return std::nullopt;
        appendScalar(out, scalar);
        i += length;
    }
    return out;
}

std::optional<QString> StreamingToolDraft::Field::text()
{
    if (completeText)
        return completeText;
    // An opened but still empty string is valid empty text, not a failure.
    if (bytes.isEmpty())
        return QString();
    const qsizetype bound = (closed && !truncated) ? 0 : std::min<qsizetype>(12, bytes.size());
    for (qsizetype trim = 0; trim <= bound; ++trim) {
        if (auto decoded = decodeJsonString(QByteArrayView(bytes).first(bytes.size() - trim))) {
            // Cached only once closed, because an open field still gains bytes.
            if (closed)
                completeText = decoded;
            return decoded;
        }
    }
    return std::nullopt;
}

void StreamingToolDraft::append(QByteArrayView fragment)
{
    m_byteCount += fragment.size();
    for (const char ch : fragment) {
        const unsigned char byte = static_cast<unsigned char>(ch);
        if (m_inString) {
            // A quote ends the string unless a backslash escapes it; the escape flag survives the
            // end of a fragment.
            if (m_escaped || byte != '"') {
                if (m_capture) {
                    // Bytes past the limit are dropped, but the scan goes on, as the closing quote
                    // still has to be found.
                    if (m_capture->bytes.size() < m_capture->limit)
                        m_capture->bytes.append(ch);
                    else
                        m_capture->truncated = true;
                }
                // A backslash that is itself escaped does not escape the next byte, so in "a\\"
                // the final quote closes the string.
                m_escaped = byte == '\\' && !m_escaped;
            } else {
                m_inString = false;
                if (m_capture) {
                    m_capture->closed = true;
                    // The key is decoded like any other text, so a key written with escapes is
                    // recognised too.
                    if (m_readingKey)
                        m_pendingKey = m_capture->text();
                } else if (m_readingKey) {
                    m_pendingKey.reset();
                }
                // Ends the capture only; a value's Field lives on in m_fields through its shared
                // pointer.
                m_capture.reset();
            }
            continue;
        }
        switch (byte) {
        case '"':
            m_inString = true;
            m_escaped = false;
            // Deeper strings are not captured, but they are still followed to their end, so braces
            // and commas inside them do not disturb the depth.
            if (m_depth == 1) {
                m_readingKey = m_expectingKey;
                if (m_readingKey) {
                    m_capture = std::make_shared<Field>();
                    m_capture->limit = 64;
                    m_expectingKey = false;
                } else if (m_pendingKey) {
                    // A key without a limit leaves m_capture null, and its value is skipped.
                    if (const auto bound = limit(m_name, *m_pendingKey)) {
                        m_capture = std::make_shared<Field>();
                        m_capture->limit = *bound;
                        // Registered when the value opens, so its partial text can be read while
                        // it streams. A repeated key replaces the earlier field.
                        m_fields.insert(*m_pendingKey, m_capture);
                    }
                }
            } else {
                m_readingKey = false;
            }
            break;
        case '{':
        case '[':
            ++m_depth;
            if (m_depth == 1)
                m_expectingKey = byte == '{';
            // The value of the pending key is an object or array, so no later string may be taken
            // for it.
            m_pendingKey.reset();
            break;
        case '}':
        case ']':
            --m_depth;
            m_pendingKey.reset();
            break;
        case ',':
            // Commas inside nested values are ignored; one at depth 1 starts the next key.
            if (m_depth == 1) {
                m_expectingKey = true;
                m_pendingKey.reset();
            }
            break;
        default:
            break;
        }
    }
}

std::optional<QString> StreamingToolDraft::fieldText(const QString& key) const
{
    const auto found = m_fields.constFind(key);
    if (found == m_fields.constEnd())
        return std::nullopt;
    return found.value()->text();
}

std::optional<QString> StreamingToolDraft::complete(const QString& key) const
{
    const auto found = m_fields.constFind(key);
    // Unlike fieldText, this refuses text that may still grow or was cut off.
    if (found == m_fields.constEnd() || !found.value()->closed || found.value()->truncated)
        return std::nullopt;
    const auto text = found.value()->text();
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> StreamingToolDraft::target() const
{
    // Only finished values are used, so the label does not grow letter by letter. A path comes
    // first, then a file name, an address and a search text.
    if (auto path = complete(QStringLiteral("path")))
        return pathcomponent::last(*path);
    if (auto file = complete(QStringLiteral("filename")))
        return pathcomponent::last(*file);
    if (auto url = complete(QStringLiteral("url")))
        return operationcatalog::cleanURLSummary(*url);
    if (auto site = complete(QStringLiteral("site")))
        return operationcatalog::cleanURLSummary(*site);
    if (auto query = complete(QStringLiteral("query")))
        return operationcatalog::cleanPreviewSummary(*query);
    return std::nullopt;
}

bool StreamingToolDraft::blocks(const QString& key) const
{
    // The key must be present in m_fields: value() returns a null pointer for a missing one, and
    // it is dereferenced next. blocksPreview checks this before calling.
    const std::shared_ptr<Field>& field = m_fields.value(key);
    if (field->truncated)
        return true;
    const auto text = field->text();
    // Text that cannot be decoded blocks as well. A partial path is tested as far as it has
    // arrived, while an empty one does not block yet.
    return !text || (!text->isEmpty() && OperationCodePreview::isSensitivePath(*text));
}

bool StreamingToolDraft::blocksPreview() const
{
    if (m_fields.contains(QStringLiteral("path")))
        return blocks(QStringLiteral("path"));
    if (m_fields.contains(QStringLiteral("filename")))
        return blocks(QStringLiteral("filename"));
    return false;
}

bool StreamingToolDraft::hasCode() const
{
    if (!isWriteTool(m_name) && m_name != u"edit_text_file")
        return false;
    if (blocksPreview())
        return false;
    // Partial text is enough, so the preview can begin with the first decoded character.
    for (const char* key : {"content", "old_text", "new_text"}) {
        const auto text = fieldText(QLatin1String(key));
        if (text && !text->isEmpty())
            return true;
    }
    return false;
}

std::optional<QString> StreamingToolDraft::completePathLike() const
{
    // These two tools name their file under "filename"; the others use "path".
    const bool byFileName = m_name == u"save_text" || m_name == u"continue_file_draft";
    return complete(byFileName ? QStringLiteral("filename") : QStringLiteral("path"));
}

std::optional<OperationCodePreview> StreamingToolDraft::preview() const
{
    if (!hasCode())
        return std::nullopt;
    const std::optional<QString> path = completePathLike();
    const QString content = fieldText(QStringLiteral("content")).value_or(QString());
    const QString oldText = fieldText(QStringLiteral("old_text")).value_or(QString());
    const QString newText = fieldText(QStringLiteral("new_text")).value_or(QString());
    QString fileName;
    if (path) {
        fileName = pathcomponent::last(*path);
    } else {
        // No finished path yet, so a provisional name comes from the text: the content if there is
        // any, then the new text, then the old. The tags may stand anywhere in the first 1,024
        // graphemes.
        const QString sample = !content.isEmpty() ? content : !newText.isEmpty() ? newText : oldText;
        const QString head = text::graphemePrefix(sample, 1024).toLower();
        if (head.contains(u"<!doctype html") || head.contains(u"<html"))
            fileName = QStringLiteral("正在生成页面.html");
        else if (head.contains(u"<svg"))
            fileName = QStringLiteral("正在生成图形.svg");
        else
            fileName = m_name == u"edit_text_file" ? QStringLiteral("正在修改代码") : QStringLiteral("正在编写代码");
    }
    OperationCodePreview preview = m_name == u"edit_text_file"
        ? OperationCodePreview::makeEdit(fileName, path, oldText, newText)
        : OperationCodePreview::makeWrite(fileName, path, content);
    // One captured field that hit its limit is enough to mark the whole preview as truncated.
    for (const auto& field : m_fields) {
        if (field->truncated)
            preview.isTruncated = true;
    }
    return preview;
}
