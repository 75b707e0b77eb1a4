/*
 * Builds a FileIdentity from a stat result and compares two of them, operator== adding only the
 * change time to what sameContent checks.
 */
#include "confined/FileIdentity.h"

namespace {

bool same(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

FileIdentity FileIdentity::of(const struct stat& info)
{
    // Permission bits are masked off, so a chmod shows in the change time alone.
    return FileIdentity{mode_t(info.st_mode & S_IFMT), info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool FileIdentity::sameContent(const FileIdentity& other) const
{
    return type == other.type && device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified);
}

bool FileIdentity::operator==(const FileIdentity& other) const
{
    return sameContent(other) && same(changed, other.changed);
}
