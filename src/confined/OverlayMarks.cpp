#include "confined/OverlayMarks.h"

#include <QByteArray>
#include <QList>

#include <sys/xattr.h>

#include <cerrno>

namespace overlaymarks {

namespace {

// Lists the attributes with list and removes the overlay's with remove.
template <typename List, typename Remove>
bool stripWith(const List& list, const Remove& remove)
{
    QByteArray names(4096, '\0');
    ssize_t size = list(names.data(), size_t(names.size()));
    if (size < 0 && errno == ERANGE) {
        size = list(nullptr, 0);
        if (size > 0) {
            names.resize(size);
            size = list(names.data(), size_t(names.size()));
        }
    }
    if (size < 0)
        return errno == ENOTSUP || errno == ENODATA;
    for (const QByteArray& attribute : names.left(size).split('\0')) {
        if (!attribute.startsWith("user.overlay.") && !attribute.startsWith("trusted.overlay."))
            continue;
        if (remove(attribute.constData()) != 0 && errno != ENODATA)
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
