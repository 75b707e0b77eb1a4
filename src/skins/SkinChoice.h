#pragma once

#include <QString>

class UserDefaults;

// Where the id of the skin in use is kept, for the window's settings and the
// chat's skin commands alike.
namespace skinchoice {

inline const QString key = QStringLiteral("Tamsel.appearance.skin");

// The stored id as it stands, "classic" when absent (it may name no skin).
QString storedID(const UserDefaults& defaults);

}  // namespace skinchoice
