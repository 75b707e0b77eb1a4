/*
 * Stores a text in one reference-counted block and turns it back into UTF-8 or UTF-16 on demand.
 * Construction picks the form: UTF-16 for invalid input, otherwise UTF-8, packed with LZ4 when
 * long enough and worthwhile. Reading goes through the view-returning utf8, which unpacks into a
 * buffer the caller supplies; conversion to QString and counting units build on it. Blocks are not
 * changed once filled, which is what lets copies share them.
 */
#include "base/CompactText.h"

#include <lz4.h>

#include <cstring>
#include <new>
#include <ostream>
#include <vector>

namespace {

constexpr qsizetype kLengthBytes = 4;

}  // namespace

CompactText::CompactText(const CompactText& other) noexcept : m_block(other.m_block)
{
    // Relaxed is enough: the text copied from already holds a reference, so the block cannot go
    // away meanwhile.
    if (m_block)
        m_block->refs.fetch_add(1, std::memory_order_relaxed);
}

CompactText::~CompactText()
{
    if (m_block && m_block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // The block was placed by hand in raw memory larger than the header, so it is destroyed
        // and freed in two steps to match.
        m_block->~Block();
        ::operator delete(m_block);
    }
}

CompactText::CompactText(const QString& text) : CompactText(QStringView(text)) {}

CompactText::CompactText(QStringView text)
{
    if (text.isValidUtf16())
        holdUtf8(text.toUtf8());
    else
        hold(Form::wide, reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

CompactText CompactText::fromUtf8(QByteArray utf8)
{
    CompactText text;
    text.holdUtf8(utf8);
    return text;
}

// Expects a text that holds no block yet, since the pointer is overwritten without a release. No
// bytes means no block, which is how an empty text is recognised.
void CompactText::hold(Form form, const char* bytes, qsizetype size)
{
    if (size == 0)
        return;
    // One block for the header and the bytes, at their size.
    const bool isLong = size >= qsizetype(1) << Block::kSizeBits;
    const size_t extra = isLong ? sizeof(qint64) : 0;
    void* memory = ::operator new(sizeof(Block) + extra + size_t(size));
    // The low 29 bits take sizes below 536870912, the next two the form, and the top bit says the
    // length follows the header instead. A packed block of 600 bytes gets 1 << 29 | 600.
    const quint32 word = (quint32(form) << Block::kSizeBits) | (isLong ? Block::kLongSize : quint32(size));
    auto* block = new (memory) Block{{1}, word};
    if (isLong) {
        const qint64 length = size;
        std::memcpy(block + 1, &length, sizeof length);
    }
    std::memcpy(block->bytes(), bytes, size_t(size));
    m_block = block;
}

void CompactText::holdUtf8(QByteArrayView utf8)
{
    const qsizetype size = utf8.size();
    if (size >= kPackFrom && size <= LZ4_MAX_INPUT_SIZE) {
        // Packed into a buffer kept per thread, then copied at its final
        // size: one allocation per text, and no half-used block left behind
        // among the records of a long load.
        thread_local std::vector<char> scratch;
        // Room for the worst case, so incompressible input still fits and is turned down by the
        // saving test below.
        const size_t bound = size_t(kLengthBytes) + size_t(LZ4_compressBound(int(size)));
        if (scratch.size() < bound)
            scratch.resize(bound);
        const auto length = quint32(size);
        std::memcpy(scratch.data(), &length, kLengthBytes);
        const int written = LZ4_compress_default(utf8.data(), scratch.data() + kLengthBytes, int(size),
                                                 int(bound - kLengthBytes));
        // Kept packed only when that saves an eighth or more.
        const bool pays = written > 0 && kLengthBytes + written <= size - size / 8;
        if (pays)
            hold(Form::packed, scratch.data(), kLengthBytes + written);
        // One huge text should not pin its buffer to the thread for good, so more than 4 MiB is
        // given back. By now hold has copied the bytes out.
        if (scratch.size() > (size_t(1) << 22)) {
            scratch.clear();
            scratch.shrink_to_fit();
        }
        if (pays)
            return;
    }
    // A copy of its own at its size: never the caller's buffer it views.
    hold(Form::utf8, utf8.data(), size);
}

static_assert(sizeof(CompactText) == sizeof(void*));

qsizetype CompactText::Block::size() const
{
    if (!isLong())
        return qsizetype(word & ((1u << kSizeBits) - 1));
    qint64 length = 0;
    std::memcpy(&length, this + 1, sizeof length);
    return qsizetype(length);
}

bool CompactText::sameAs(const CompactText& other) const
{
    // Packed texts are compared as packed, without unpacking. This holds only while the choice of
    // form and the packing depend on nothing but the text.
    return m_block == other.m_block || (form() == other.form() && held() == other.held());
}

QByteArray CompactText::utf8() const
{
    QByteArray unpacked;
    const QByteArrayView bytes = utf8(unpacked);
    // A text held plain is viewed in its block and needs a copy; a packed one was unpacked into
    // the local buffer, which is returned itself.
    if (bytes.data() != unpacked.constData())
        return bytes.toByteArray();
    unpacked.truncate(bytes.size());  // empty when it is not a block this class wrote
    return unpacked;
}

QByteArrayView CompactText::utf8(QByteArray& scratch) const
{
    switch (form()) {
    case Form::utf8: return held();
    case Form::wide: return {};
    case Form::packed: break;
    }
    quint32 length = 0;
    std::memcpy(&length, m_block->bytes(), kLengthBytes);
    // The buffer only grows, so it may be longer than the text: use the returned view's size, not
    // the buffer's.
    if (scratch.size() < qsizetype(length))
        scratch.resize(qsizetype(length));
    // The stored length caps what is written, and a malformed block gives a negative result, which
    // yields an empty view.
    const int read = LZ4_decompress_safe(m_block->bytes() + kLengthBytes, scratch.data(),
                                         int(m_block->size() - kLengthBytes), int(length));
    if (read != int(length))
        return {};
    return QByteArrayView(scratch.constData(), qsizetype(length));
}

QString CompactText::toString() const
{
    if (form() == Form::wide)
        return QString(reinterpret_cast<const QChar*>(m_block->bytes()), m_block->size() / qsizetype(sizeof(char16_t)));
    QByteArray scratch;
    return QString::fromUtf8(utf8(scratch));
}

qsizetype CompactText::size() const
{
    if (form() == Form::wide)
        return m_block->size() / qsizetype(sizeof(char16_t));
    // One unit per sequence, two for the four-byte ones.
    qsizetype units = 0;
    QByteArray scratch;
    for (const char c : utf8(scratch)) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing, and a lead byte from 0xf0 up adds a second
        // unit for its surrogate pair. The bytes 61, E2 82 AC, F0 9F 98 80 count 1 + 1 + 2 = 4.
        units += (byte & 0xc0) != 0x80 ? 1 : 0;
        units += byte >= 0xf0 ? 1 : 0;
    }
    return units;
}

void PrintTo(const CompactText& text, std::ostream* out)
{
    *out << '"' << text.toString().toStdString() << '"';
}
