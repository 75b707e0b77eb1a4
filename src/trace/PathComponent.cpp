/*
 * Cuts the last component out of a slash-separated path by dropping trailing slashes and then
 * taking what follows the last remaining one.
 */
#include "trace/PathComponent.h"

namespace pathcomponent {

QString last(QStringView path)
{
    // The size check stops at one character: "a/b//" becomes "a/b", and "///" becomes "/" instead
    // of an empty text.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == u"/")
        return path.toString();
    // Without a slash the index is -1, so mid(0) returns the whole name.
    const qsizetype slash = path.lastIndexOf(u'/');
    return path.mid(slash + 1).toString();
}

}  // namespace pathcomponent
