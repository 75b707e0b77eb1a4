#pragma once

#include <QString>
#include <QStringView>

class IcuRegex;

// The one case-insensitive expression that decides whether a command line, a
// short argument or an output line may be shown in a step record.
namespace secretpattern {

// The ICU pattern text.
const QString& pattern();
// Compiled once and shared.
const IcuRegex& regex();
// Whether text holds a match anywhere.
bool matches(QStringView text);

// What a hidden terminal line shows: three bullets.
QString mask();

// text with every line that matches, and every line of a private-key block,
// replaced by mask(); line breaks are kept as they were.
QString maskedLines(const QString& text);

}  // namespace secretpattern
