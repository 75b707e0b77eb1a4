/*
 * Lists a folder by walking it through file descriptors: sourceTree() opens the top folder, and
 * Listing::visit() calls itself for subfolders, opening each relative to its parent. The entry
 * budget and the lines are shared by the whole walk, so a large early folder leaves less for later
 * ones. Whatever can't be opened or examined is passed over.
 */
#include "projects/ProjectSourceTree.h"

#include "base/SensitivePath.h"
#include "projects/ProjectSearch.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProjectOverview {

namespace {

// Should a folder be swapped for a link or file after it was examined, opening it fails, and
// visit() returns on the negative descriptor.
constexpr int kFolderFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

bool hasControlOrFormat(const QString& name)
{
    for (QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return true;
    return false;
}

struct Listing {
    int budget = 8000;
    QStringList lines;

    void visit(int fd, const QString& prefix, int depth)
    {
        if (fd < 0)
            return;
        // On success the stream owns fd and closedir() closes it; only the failure path closes it
        // by hand.
        DIR* stream = ::fdopendir(fd);
        if (!stream) {
            ::close(fd);
            return;
        }
        QList<QByteArray> names;
        if (budget > 0) {
            while (const dirent* entry = ::readdir(stream)) {
                // Charged for each entry read, including ".", ".." and names that are then
                // rejected.
                --budget;
                const QByteArray raw(entry->d_name);
                if (QByteArrayView(raw).isValidUtf8()) {
                    const QString name = QString::fromUtf8(raw);
                    if (ProjectSearch::allowsEntry(name) && !sensitivepath::isCredentialFileName(name) &&
                        !hasControlOrFormat(name))
                        names.append(raw);
                }
                if (budget <= 0)
                    break;
            }
        }
        // Sorting orders only what was read; the names stay raw bytes because the system calls
        // below need them unchanged.
        std::sort(names.begin(), names.end(), [](const QByteArray& a, const QByteArray& b) {
            return QString::fromUtf8(a) < QString::fromUtf8(b);
        });
        const int dirFd = ::dirfd(stream);
        for (const QByteArray& raw : names) {
            if (lines.size() >= 100)
                break;
            struct stat st {};
            if (::fstatat(dirFd, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const QString name = QString::fromUtf8(raw);
            if (S_ISDIR(st.st_mode)) {
                const qsizetype before = lines.size();
                lines.append(prefix + name + QLatin1Char('/'));
                // The top folder is depth 1, so folders found at depth 3 are listed but not
                // entered. With 99 lines before it, a folder takes the hundredth and there is no
                // room for its contents.
                if (depth <= 2 && before <= 98)
                    visit(::openat(dirFd, raw.constData(), kFolderFlags), prefix + name + QLatin1Char('/'), depth + 1);
            } else if (S_ISREG(st.st_mode)) {
                lines.append(prefix + name + QStringLiteral("  (") + QString::number(qint64(st.st_size)) +
                             QStringLiteral(" B)"));
            }
        }
        ::closedir(stream);
    }
};

}  // namespace

QStringList sourceTree(const QString& folder)
{
    Listing listing;
    listing.visit(::open(QFile::encodeName(folder).constData(), kFolderFlags), QString(), 1);
    return QStringList{QStringLiteral("项目文件树（最多三级、100 项）")} + listing.lines;
}

}  // namespace ProjectOverview
