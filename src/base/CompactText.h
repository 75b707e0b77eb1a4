#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <iosfwd>

// A long text held as UTF-8, for texts that are stored and compared far more
// often than shown: half the memory of a QString for code and other mostly
// ASCII text, and a long one is packed (LZ4) on top. Converts to and from
// QString without loss; a text UTF-8 cannot carry (one with a lone surrogate)
// is held as its UTF-16.
class CompactText {
public:
    CompactText() = default;
    CompactText(const QString& text);  // NOLINT: a QString is a text
    CompactText(QStringView text);     // NOLINT
    CompactText(const char16_t* text) : CompactText(QStringView(text)) {}  // NOLINT
    // Bytes that must be valid UTF-8.
    static CompactText fromUtf8(QByteArray utf8);

    // UTF-8 texts from this many bytes on are packed when that saves room.
    static constexpr qsizetype kPackFrom = 512;

    QString toString() const;
    operator QString() const { return toString(); }  // NOLINT: a text is a QString

    bool isEmpty() const { return m_bytes.isEmpty(); }
    // The length in UTF-16 units, as QString::size gives it.
    qsizetype size() const;
    // Whether the text is held as UTF-16 (it has a lone surrogate).
    bool isWide() const { return m_form == Form::wide; }
    // The UTF-8 bytes, unpacked; empty when the text is held as UTF-16.
    QByteArray utf8() const;
    // The same bytes without a new block: a view of the text as held, or of
    // scratch, which a packed text is unpacked into (its room reused). The
    // view lasts while the text and scratch are unchanged.
    QByteArrayView utf8(QByteArray& scratch) const;
    // The bytes the text takes up as held.
    qsizetype heldBytes() const { return m_bytes.capacity(); }

    // Each text has one form, so equal texts are equal in their form.
    friend bool operator==(const CompactText& a, const CompactText& b)
    {
        return a.m_form == b.m_form && a.m_bytes == b.m_bytes;
    }

    friend bool operator==(const CompactText& a, const QString& b) { return a == CompactText(b); }
    friend bool operator==(const QString& a, const CompactText& b) { return CompactText(a) == b; }

private:
    enum class Form : quint8 { utf8, packed, wide };

    void holdUtf8(QByteArray utf8);

    // The UTF-8; or its unpacked length (4 bytes) and LZ4 block; or the UTF-16 units.
    QByteArray m_bytes;
    Form m_form = Form::utf8;
};

void PrintTo(const CompactText& text, std::ostream* out);
