#include "base/CompactText.h"

#include <lz4.h>

#include <cstring>
#include <ostream>
#include <vector>

namespace {

constexpr qsizetype kLengthBytes = 4;

}  // namespace

CompactText::CompactText(const QString& text) : CompactText(QStringView(text)) {}

CompactText::CompactText(QStringView text)
{
    if (text.isValidUtf16()) {
        holdUtf8(text.toUtf8());
    } else {
        m_bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
        m_form = Form::wide;
    }
}

CompactText CompactText::fromUtf8(QByteArray utf8)
{
    CompactText text;
    text.holdUtf8(std::move(utf8));
    return text;
}

void CompactText::holdUtf8(QByteArray utf8)
{
    m_form = Form::utf8;
    const qsizetype size = utf8.size();
    if (size >= kPackFrom && size <= LZ4_MAX_INPUT_SIZE) {
        // Packed into a buffer kept per thread, then copied at its final
        // size: one allocation per text, and no half-used block left behind
        // among the records of a long load.
        thread_local std::vector<char> scratch;
        const size_t bound = size_t(kLengthBytes) + size_t(LZ4_compressBound(int(size)));
        if (scratch.size() < bound)
            scratch.resize(bound);
        const auto length = quint32(size);
        std::memcpy(scratch.data(), &length, kLengthBytes);
        const int written = LZ4_compress_default(utf8.constData(), scratch.data() + kLengthBytes, int(size),
                                                 int(bound - kLengthBytes));
        // Kept packed only when that saves an eighth or more.
        const bool pays = written > 0 && kLengthBytes + written <= size - size / 8;
        if (pays) {
            m_bytes = QByteArray(scratch.data(), kLengthBytes + written);
            m_form = Form::packed;
        }
        if (scratch.size() > (size_t(1) << 22)) {
            scratch.clear();
            scratch.shrink_to_fit();
        }
        if (pays)
            return;
    }
    // A text kept for long keeps only its bytes, in a block of its own: not
    // the spare room a conversion reserves, nor a caller's buffer it views.
    m_bytes = std::move(utf8);
    if (!m_bytes.isDetached() || m_bytes.capacity() > m_bytes.size())
        m_bytes = QByteArray(m_bytes.constData(), m_bytes.size());
}

QByteArray CompactText::utf8() const
{
    if (m_form != Form::packed)
        return m_form == Form::utf8 ? m_bytes : QByteArray();
    QByteArray unpacked;
    const qsizetype length = utf8(unpacked).size();
    unpacked.truncate(length);  // empty when it is not a block this class wrote
    return unpacked;
}

QByteArrayView CompactText::utf8(QByteArray& scratch) const
{
    switch (m_form) {
    case Form::utf8: return m_bytes;
    case Form::wide: return {};
    case Form::packed: break;
    }
    quint32 length = 0;
    std::memcpy(&length, m_bytes.constData(), kLengthBytes);
    if (scratch.size() < qsizetype(length))
        scratch.resize(qsizetype(length));
    const int read = LZ4_decompress_safe(m_bytes.constData() + kLengthBytes, scratch.data(),
                                         int(m_bytes.size() - kLengthBytes), int(length));
    if (read != int(length))
        return {};
    return QByteArrayView(scratch.constData(), qsizetype(length));
}

QString CompactText::toString() const
{
    if (m_form == Form::wide)
        return QString(reinterpret_cast<const QChar*>(m_bytes.constData()), m_bytes.size() / qsizetype(sizeof(char16_t)));
    return QString::fromUtf8(utf8());
}

qsizetype CompactText::size() const
{
    if (m_form == Form::wide)
        return m_bytes.size() / qsizetype(sizeof(char16_t));
    // One unit per sequence, two for the four-byte ones.
    qsizetype units = 0;
    for (const char c : utf8()) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xc0) != 0x80 ? 1 : 0;
        units += byte >= 0xf0 ? 1 : 0;
    }
    return units;
}

void PrintTo(const CompactText& text, std::ostream* out)
{
    *out << '"' << text.toString().toStdString() << '"';
}
