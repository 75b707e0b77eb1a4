#include "base/LoweredText.h"

namespace {

thread_local LoweredText* innermost = nullptr;

// text.toLower(): an ASCII text's letters A to Z are all it changes, which a plain loop does many times faster.
QString lowered(const QString& text)
{
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size && units[at] < 0x80 && !(units[at] >= u'A' && units[at] <= u'Z'))
        ++at;
    if (at == size)
        return text;
    for (qsizetype rest = at; rest < size; ++rest)
        if (units[rest] >= 0x80)
            return text.toLower();
    QString out = text;
    char16_t* written = reinterpret_cast<char16_t*>(out.data());
    for (; at < size; ++at)
        if (written[at] >= u'A' && written[at] <= u'Z')
            written[at] = char16_t(written[at] + (u'a' - u'A'));
    return out;
}

}  // namespace

LoweredText::LoweredText(const QString& text) : m_source(text), m_outer(innermost)
{
    innermost = this;
}

LoweredText::~LoweredText()
{
    // Unlinked wherever it sits, should another end out of order.
    for (LoweredText** link = &innermost; *link; link = &(*link)->m_outer) {
        if (*link == this) {
            *link = m_outer;
            return;
        }
    }
}

QString LoweredText::of(const QString& text)
{
    for (LoweredText* held = innermost; held; held = held->m_outer) {
        // The same characters, or another reading of the same message (a stored text is decoded on each read).
        if (held->m_source.size() != text.size()
            || (held->m_source.constData() != text.constData() && held->m_source != text))
            continue;
        if (!held->m_made) {
            held->m_lowered = lowered(held->m_source);
            held->m_made = true;
        }
        return held->m_lowered;
    }
    return lowered(text);
}
