#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <iosfwd>

// A long text held as UTF-8, for texts that are stored and compared far more
// often than shown: half the memory of a QString for code and other mostly
// ASCII text. Converts to and from QString without loss; a text UTF-8 cannot
// carry (one with a lone surrogate) is held as its UTF-16.
class CompactText {
public:
    CompactText() = default;
    CompactText(const QString& text);  // NOLINT: a QString is a text
    CompactText(QStringView text);     // NOLINT
    CompactText(const char16_t* text) : CompactText(QStringView(text)) {}  // NOLINT
    // Bytes that must be valid UTF-8.
    static CompactText fromUtf8(QByteArray utf8);

    QString toString() const;
    operator QString() const { return toString(); }  // NOLINT

    bool isEmpty() const { return m_wide ? m_wideText.isEmpty() : m_utf8.isEmpty(); }
    // The length in UTF-16 units, as QString::size gives it.
    qsizetype size() const;
    // The UTF-8 bytes; null when the text is held as UTF-16.
    const QByteArray* utf8() const { return m_wide ? nullptr : &m_utf8; }
    // The UTF-16 text; null when the text is held as UTF-8.
    const QString* wide() const { return m_wide ? &m_wideText : nullptr; }

    // Each text has one form, so equal texts are equal in their form.
    friend bool operator==(const CompactText& a, const CompactText& b)
    {
        return a.m_wide == b.m_wide && (a.m_wide ? a.m_wideText == b.m_wideText : a.m_utf8 == b.m_utf8);
    }

    friend bool operator==(const CompactText& a, const QString& b) { return a == CompactText(b); }
    friend bool operator==(const QString& a, const CompactText& b) { return CompactText(a) == b; }

private:
    QByteArray m_utf8;
    QString m_wideText;
    bool m_wide = false;
};

void PrintTo(const CompactText& text, std::ostream* out);
