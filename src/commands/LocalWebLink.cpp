/*
 * Recognises links to HTML files on this computer and rebuilds them as plain file addresses.
 * destination starts with handles, then narrows further by host, credentials, port and the file
 * itself.
 */
#include "commands/LocalWebLink.h"

#include "base/Errors.h"

#include <QFileInfo>

namespace localweblink {

namespace {
const QString notLocal = QStringLiteral("这个链接没有指向本机网页。");
}

bool handles(const QUrl& url)
{
    if (!url.isLocalFile() && url.scheme().compare(QStringLiteral("file"), Qt::CaseInsensitive) != 0) {
        if (!url.scheme().isEmpty() || !url.host().isEmpty() || !url.path().startsWith(QLatin1Char('/')))
            return false;
    }
    const QString path = url.path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Rejects names without a dot and names whose one dot comes first, such as ".html". "b.HTML"
    // has its dot at 1 and passes as "html".
    if (dot <= 0)
        return false;
    const QString extension = name.mid(dot + 1).toLower();
    return extension == QStringLiteral("html") || extension == QStringLiteral("htm")
        || extension == QStringLiteral("xhtml");
}

QUrl destination(const QUrl& url)
{
    if (!handles(url))
        throw WorkspaceError(notLocal);
    if (!url.host().isEmpty() && url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0)
        throw WorkspaceError(notLocal);
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.port() != -1)
        throw WorkspaceError(notLocal);
    const QString path = url.path();
    // QUrl::fromLocalFile reads a leading "//" as a server name, which would lead off this
    // computer.
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QStringLiteral("//")))
        throw WorkspaceError(notLocal);

    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || !info.isReadable())
        throw WorkspaceError(QStringLiteral("无法读取「") + info.fileName()
                             + QStringLiteral("」。文件可能已移动、被删除，或 Tamsel 没有读取权限。"));

    // Built from the decoded path alone. Query and fragment are copied in encoded form, so an
    // escaped %26 does not turn into a separator.
    QUrl result = QUrl::fromLocalFile(path);
    if (url.hasQuery())
        result.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (url.hasFragment())
        result.setFragment(url.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!result.isValid())
        throw WorkspaceError(QStringLiteral("本地网页地址无效。"));
    return result;
}

}  // namespace localweblink
