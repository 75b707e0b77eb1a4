#pragma once

#include <QString>

// Text from a model, a user or a file shown as the title of a button or a
// menu entry: every "&" doubled, so it reads as written instead of marking
// the next letter as a shortcut key.
namespace buttontext {

inline QString literal(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

}  // namespace buttontext
