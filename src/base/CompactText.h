#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <atomic>
#include <iosfwd>
#include <utility>

// A long text held as UTF-8, for texts that are stored and compared far more
// often than shown: half the memory of a QString for code and other mostly
// ASCII text, and a long one is packed (LZ4) on top. Converts to and from
// QString without loss; a text UTF-8 cannot carry (one with a lone surrogate)
// is held as its UTF-16. One pointer wide: the bytes sit in one block after a
// small header, shared by copies.
class CompactText {
public:
    CompactText() = default;
    CompactText(const CompactText& other) noexcept;
    CompactText(CompactText&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    CompactText& operator=(CompactText other) noexcept
    {
        std::swap(m_block, other.m_block);
        return *this;
    }
    ~CompactText();
    CompactText(const QString& text);  // NOLINT: a QString is a text
    CompactText(QStringView text);     // NOLINT
    CompactText(const char16_t* text) : CompactText(QStringView(text)) {}  // NOLINT
    // Bytes that must be valid UTF-8.
    static CompactText fromUtf8(QByteArray utf8);

    // UTF-8 texts from this many bytes on are packed when that saves room.
    static constexpr qsizetype kPackFrom = 512;

    QString toString() const;
    operator QString() const { return toString(); }  // NOLINT: a text is a QString

    bool isEmpty() const { return !m_block; }
    // The length in UTF-16 units, as QString::size gives it.
    qsizetype size() const;
    // Whether the text is held as UTF-16 (it has a lone surrogate).
    bool isWide() const { return form() == Form::wide; }
    // The UTF-8 bytes, unpacked; empty when the text is held as UTF-16.
    QByteArray utf8() const;
    // The same bytes without a new block: a view of the text as held, or of
    // scratch, which a packed text is unpacked into (its room reused). The
    // view lasts while the text and scratch are unchanged.
    QByteArrayView utf8(QByteArray& scratch) const;
    // The bytes the text takes up as held.
    qsizetype heldBytes() const { return m_block ? m_block->size() : 0; }

    // Each text has one form, so equal texts are equal in their form.
    friend bool operator==(const CompactText& a, const CompactText& b) { return a.sameAs(b); }

    friend bool operator==(const CompactText& a, const QString& b) { return a == CompactText(b); }
    friend bool operator==(const QString& a, const CompactText& b) { return CompactText(a) == b; }

private:
    enum class Form : quint8 { utf8, packed, wide };

    // The header, eight bytes; the bytes follow it (after their length, for
    // a text too long to say it in the header): the UTF-8; or its unpacked
    // length (4 bytes) and LZ4 block; or the UTF-16 units. An empty text has
    // none.
    struct Block {
        static constexpr quint32 kSizeBits = 29;
        static constexpr quint32 kLongSize = 1u << 31;

        std::atomic<int> refs;
        quint32 word;  // the size (or kLongSize), then the form above it

        Form form() const { return Form((word >> kSizeBits) & 3); }
        bool isLong() const { return (word & kLongSize) != 0; }
        qsizetype size() const;
        const char* bytes() const { return reinterpret_cast<const char*>(this + 1) + (isLong() ? 8 : 0); }
        char* bytes() { return reinterpret_cast<char*>(this + 1) + (isLong() ? 8 : 0); }
    };

    void holdUtf8(QByteArrayView utf8);
    void hold(Form form, const char* bytes, qsizetype size);
    Form form() const { return m_block ? m_block->form() : Form::utf8; }
    QByteArrayView held() const { return m_block ? QByteArrayView(m_block->bytes(), m_block->size()) : QByteArrayView(); }
    bool sameAs(const CompactText& other) const;

    Block* m_block = nullptr;
};

void PrintTo(const CompactText& text, std::ostream* out);
