#include "base/LoweredText.h"

namespace {

thread_local LoweredText* innermost = nullptr;

}  // namespace

LoweredText::LoweredText(const QString& text) : m_source(text), m_outer(innermost)
{
    innermost = this;
}

LoweredText::~LoweredText()
{
    innermost = m_outer;
}

QString LoweredText::of(const QString& text)
{
    for (LoweredText* held = innermost; held; held = held->m_outer) {
        // The held copy keeps the characters alive and unchanged: the same start and length are the same text.
        if (held->m_source.constData() != text.constData() || held->m_source.size() != text.size())
            continue;
        if (!held->m_made) {
            held->m_lowered = held->m_source.toLower();
            held->m_made = true;
        }
        return held->m_lowered;
    }
    return text.toLower();
}
