#pragma once

#include "provider/ModelChoice.h"

#include <QString>

// How every view names a model: the user's alias, else a short form of the id.
namespace modelnaming {

// The settings stored under the choice's exact model id; the defaults otherwise.
ConnectionModelSettings settings(const ModelChoice& choice);
// The alias when it is not empty (blanks count), else shortName of the id.
QString displayName(const ModelChoice& choice);
// The id's last path part without a date suffix; "deepseek-…" ids read "DeepSeek …".
QString shortName(const QString& id);

}  // namespace modelnaming
