#include "base/Keywords.h"

#include <QVarLengthArray>

#include <array>
#include <bitset>
#include <cstring>
#include <memory>

namespace keywords {

namespace {

// Below this many characters each word is searched on its own.
constexpr qsizetype onePassFrom = 512;

bool containsAnyOf(QStringView text, const QVarLengthArray<QStringView, 64>& words)
{
    if (text.size() < onePassFrom) {
        for (QStringView word : words)
            if (text.contains(word))
                return true;
        return false;
    }
    // The words by their first unit: those of an ASCII one in its own bucket, the others together.
    constexpr int others = 128;
    std::array<QVarLengthArray<QStringView, 8>, others + 1> buckets;
    auto first = std::make_unique<std::bitset<65536>>();
    for (QStringView word : words) {
        if (word.isEmpty())
            return true;
        const char16_t unit = word.front().unicode();
        first->set(unit);
        buckets[unit < others ? unit : others].append(word);
    }
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        const char16_t unit = units[at];
        if (!first->test(unit))
            continue;
        for (QStringView word : buckets[unit < others ? unit : others]) {
            if (word.front().unicode() != unit || word.size() > size - at)
                continue;
            if (std::memcmp(units + at, word.utf16(), size_t(word.size()) * sizeof(char16_t)) == 0)
                return true;
        }
    }
    return false;
}

}  // namespace

bool containsAny(QStringView text, std::initializer_list<const char*> words)
{
    QVarLengthArray<QString, 64> owned;
    QVarLengthArray<QStringView, 64> views;
    for (const char* word : words)
        owned.append(QString::fromUtf8(word));
    for (const QString& word : owned)
        views.append(word);
    return containsAnyOf(text, views);
}

bool containsAny(QStringView text, std::initializer_list<QStringView> words)
{
    QVarLengthArray<QStringView, 64> views;
    for (QStringView word : words)
        views.append(word);
    return containsAnyOf(text, views);
}

bool containsAny(QStringView text, const QStringList& words)
{
    QVarLengthArray<QStringView, 64> views;
    for (const QString& word : words)
        views.append(word);
    return containsAnyOf(text, views);
}

}  // namespace keywords
