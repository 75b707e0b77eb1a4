#pragma once

#include <QString>
#include <QStringView>

// Characters that are not drawn as themselves or that move what follows.
namespace text {

// Whether text holds a control or format character (the bidirectional
// controls among them) or a line or paragraph separator.
bool hasInvisibleOrBreaking(QStringView text);
// text with each control character, line or paragraph separator and
// bidirectional control written as \u{XXXX} (tab and line feed as \t and \n,
// or kept when keepLines), so one line of it cannot pass for several, nor
// reorder what is shown after it.
QString escapedLayoutControls(QStringView text, bool keepLines = false);

}  // namespace text
