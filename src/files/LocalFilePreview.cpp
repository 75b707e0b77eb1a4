/*
 * Turns a piece of text into the path of a page that can be previewed: the text is sorted by its
 * beginning, made into an absolute path, resolved, and then judged by name and by kind of file.
 */
#include "files/LocalFilePreview.h"

#include "base/Errors.h"
#include "base/FileError.h"
#include "base/RawName.h"
#include "base/TextControls.h"
#include "files/LocalFilePaths.h"
#include "platform/AppPaths.h"

#include <QFile>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>

namespace LocalFiles {

std::optional<QString> localPreview(const QString& text)
{
    QString location;
    if (text.startsWith(QLatin1Char('/'))) {
        location = text;
    } else if (text.startsWith(u"~/")) {
        // Only the tilde is cut, so "~/a.html" becomes the home folder plus "/a.html".
        location = apppaths::home() + text.mid(1);
    } else if (text.toLower().startsWith(u"file:")) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty() || !url.path().startsWith(QLatin1Char('/')))
            throw WorkspaceError(QStringLiteral("请指定本地文件。"));
        location = url.toLocalFile();
    } else {
        return std::nullopt;
    }

    checkNameBytes(location);
    // The name judged below is the link's target: a link "page" to "/d/a.html" passes, a link
    // "a.html" to "/d/notes.txt" does not.
    const QString target = resolved(location);
    // Opened by its file URL, a name that is not UTF-8 would be another file's.
    if (rawname::hasRawBytes(target))
        throw WorkspaceError(QStringLiteral("文件路径中有不是 UTF-8 的字节，无法预览：") + text::escapedLayoutControls(target));
    const QString name = target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts no extension: ".svg" has none, "a.b.HTML" gives "html".
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    if (extension == u"html" || extension == u"htm" || extension == u"svg") {
        struct stat info {};
        if (::stat(rawname::encoded(target).constData(), &info) != 0)
            throw FileError(QStringLiteral("stat"), target, errno);
        // A folder named "x.html" falls through to the refusal below.
        if (S_ISREG(info.st_mode))
            return target;
    }
    throw WorkspaceError(QStringLiteral("只能预览本地 HTML 或 SVG 文件。"));
}

}  // namespace LocalFiles
