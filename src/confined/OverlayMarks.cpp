#include "confined/OverlayMarks.h"

#include <QByteArray>
#include <QList>

#include <sys/xattr.h>

#include <cerrno>

namespace overlaymarks {

bool strip(int dir, const char* name)
{
    // The l-calls through the folder's descriptor: the entry's own attributes, never a link's target.
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(dir) + '/' + name;
    QByteArray names(4096, '\0');
    ssize_t size = ::llistxattr(path.constData(), names.data(), size_t(names.size()));
    if (size < 0 && errno == ERANGE) {
        size = ::llistxattr(path.constData(), nullptr, 0);
        if (size > 0) {
            names.resize(size);
            size = ::llistxattr(path.constData(), names.data(), size_t(names.size()));
        }
    }
    if (size < 0)
        return errno == ENOTSUP || errno == ENODATA;
    for (const QByteArray& attribute : names.left(size).split('\0')) {
        if (!attribute.startsWith("user.overlay.") && !attribute.startsWith("trusted.overlay."))
            continue;
        if (::lremovexattr(path.constData(), attribute.constData()) != 0 && errno != ENODATA)
            return false;
    }
    return true;
}

}  // namespace overlaymarks
