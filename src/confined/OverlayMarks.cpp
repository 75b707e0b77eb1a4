#include "confined/OverlayMarks.h"

#include <QByteArray>

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace overlaymarks {

namespace {

// Lists the attributes with list and removes the overlay's with remove.
template <typename List, typename Remove>
bool stripWith(const List& list, const Remove& remove)
{
    // Most files carry a few short names or none: a larger list is read once its size is known.
    char small[1024];
    QByteArray large;
    char* names = small;
    ssize_t size = list(small, sizeof small);
    if (size < 0 && errno == ERANGE) {
        size = list(nullptr, 0);
        if (size > 0) {
            large.resize(size);
            names = large.data();
            size = list(names, size_t(large.size()));
        }
    }
    if (size < 0)
        return errno == ENOTSUP || errno == ENODATA;
    for (ssize_t at = 0; at < size;) {
        // Each name ends with a NUL; one that does not is not the overlay's.
        const QByteArrayView attribute(names + at, qsizetype(::strnlen(names + at, size_t(size - at))));
        at += attribute.size() + 1;
        if (at > size)
            break;
        if (!attribute.startsWith("user.overlay.") && !attribute.startsWith("trusted.overlay."))
            continue;
        if (remove(attribute.data()) != 0 && errno != ENODATA)
            return false;
    }
    return true;
}

}  // namespace

bool strip(int dir, const char* name)
{
    // The l-calls through the folder's descriptor: the entry's own attributes, never a link's target.
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(dir) + '/' + name;
    return stripWith([&](char* list, size_t size) { return ::llistxattr(path.constData(), list, size); },
                     [&](const char* attribute) { return ::lremovexattr(path.constData(), attribute); });
}

bool strip(int fd)
{
    return stripWith([fd](char* list, size_t size) { return ::flistxattr(fd, list, size); },
                     [fd](const char* attribute) { return ::fremovexattr(fd, attribute); });
}

}  // namespace overlaymarks
