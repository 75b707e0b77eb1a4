#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>

// Keyword lists searched in a text, as many QString::contains calls would
// (case-sensitive, by UTF-16 units), but in one pass over a long text.
namespace keywords {

bool containsAny(QStringView text, std::initializer_list<const char*> words);
bool containsAny(QStringView text, std::initializer_list<QStringView> words);
bool containsAny(QStringView text, const QStringList& words);

}  // namespace keywords
