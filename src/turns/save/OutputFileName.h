#pragma once

#include "turns/save/OutputContent.h"

#include <QString>

// The file-name rules of model-produced files.
namespace outputfilename {

inline constexpr qsizetype maxBytes = 180;

// The text after the name's last dot, lowercased; empty without one.
QString extension(const QString& name);
// The name without its extension and dot.
QString stem(const QString& name);
// The extension is one of kind's, the name does not begin with a dot, is at
// most 180 bytes of UTF-8, holds neither "/" nor "\" and no control or
// format character.
bool isValid(const QString& name, OutputContent::Kind kind);
// "请选择合法的文件名（txt、md、…）。"
QString refusal(OutputContent::Kind kind);
// stem-N.extension (the extension lowercased), the n-th free-name candidate.
QString numbered(const QString& name, int n);

}  // namespace outputfilename
