#include "base/Keywords.h"

#include <QVarLengthArray>

#include <bitset>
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
    // The first unit of every word; a place whose unit is none of them starts no word.
    auto first = std::make_unique<std::bitset<65536>>();
    for (QStringView word : words) {
        if (word.isEmpty())
            return true;
        first->set(word.front().unicode());
    }
    const QChar* units = text.data();
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        const char16_t unit = units[at].unicode();
        if (!first->test(unit))
            continue;
        const QStringView rest(units + at, size - at);
        for (QStringView word : words)
            if (word.front().unicode() == unit && rest.startsWith(word))
                return true;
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
