/*
 * Builds the message once, at construction, from the operation, the path and the system's text for
 * the errno value, and keeps the number so that callers can tell kinds of failure apart.
 */
#include "base/FileError.h"

#include <cerrno>
#include <cstring>

namespace {
std::string describe(const QString& operation, const QString& path, int code)
{
    return (operation + QStringLiteral(" ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code)))
        .toStdString();
}
}  // namespace

// The base is initialised before the members, so describe reads the strings before they are moved
// from.
FileError::FileError(QString operation, QString path, int code)
    : std::runtime_error(describe(operation, path, code)), m_operation(std::move(operation)), m_path(std::move(path)), m_code(code)
{
}

QString FileError::reason() const
{
    return QString::fromLocal8Bit(std::strerror(m_code));
}

bool FileError::isPermissionDenied() const
{
    return m_code == EACCES || m_code == EPERM;
}

// A quota or a file-size limit counts as no space, just as a full disk does.
bool FileError::isNoSpace() const
{
    return m_code == ENOSPC || m_code == EDQUOT || m_code == EFBIG;
}
