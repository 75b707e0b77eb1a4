#include "base/CompactText.h"

#include <ostream>

CompactText::CompactText(const QString& text) : CompactText(QStringView(text)) {}

CompactText::CompactText(QStringView text)
{
    if (text.isValidUtf16()) {
        // The conversion reserves three bytes for every UTF-16 unit; a text
        // kept for long keeps only its bytes.
        m_utf8 = text.toUtf8();
        m_utf8.squeeze();
    } else {
        m_wideText = text.toString();
        m_wide = true;
    }
}

CompactText CompactText::fromUtf8(QByteArray utf8)
{
    CompactText text;
    text.m_utf8 = std::move(utf8);
    return text;
}

QString CompactText::toString() const
{
    return m_wide ? m_wideText : QString::fromUtf8(m_utf8);
}

qsizetype CompactText::size() const
{
    if (m_wide)
        return m_wideText.size();
    // One unit per sequence, two for the four-byte ones.
    qsizetype units = 0;
    for (const char c : m_utf8) {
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
