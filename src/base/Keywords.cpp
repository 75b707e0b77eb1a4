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
    // A place is compared only where a word's first two units stand (their pair, hashed); a word of
    // one unit is found wherever that unit is.
    constexpr int others = 128;
    std::array<QVarLengthArray<QStringView, 8>, others + 1> buckets;
    struct Filters {
        std::bitset<65536> first;
        std::bitset<65536> single;
        std::bitset<65536> pair;
    };
    const auto pairOf = [](char16_t a, char16_t b) { return size_t(char16_t(a * 61u) ^ b); };
    auto filters = std::make_unique<Filters>();
    for (QStringView word : words) {
        if (word.isEmpty())
            return true;
        const char16_t unit = word.front().unicode();
        filters->first.set(unit);
        if (word.size() == 1)
            filters->single.set(unit);
        else
            filters->pair.set(pairOf(unit, word[1].unicode()));
        buckets[unit < others ? unit : others].append(word);
    }
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        const char16_t unit = units[at];
        if (!filters->first.test(unit))
            continue;
        if (filters->single.test(unit))
            return true;
        if (at + 1 == size || !filters->pair.test(pairOf(unit, units[at + 1])))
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
