#pragma once

#include <QString>
#include <QStringView>

namespace pathcomponent {

// The last component of a path read as a file path: trailing slashes are
// ignored, "/" stays "/", a bare name is itself.
QString last(QStringView path);

}  // namespace pathcomponent
