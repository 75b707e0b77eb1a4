/*
 * Reads the skin id from the user's defaults, with a fixed fallback.
 */
#include "skins/SkinChoice.h"

#include "platform/UserDefaults.h"

namespace skinchoice {

QString storedID(const UserDefaults& defaults)
{
    return defaults.string(key).value_or(QStringLiteral("classic"));
}

}  // namespace skinchoice
