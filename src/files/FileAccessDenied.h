#pragma once

#include "base/Errors.h"

#include <QString>
#include <exception>

// The file system refused access (EACCES or EPERM). Carries the failure it
// was made from, so code that recovers from missing file access can tell it
// apart from other failures and look down the chain.
class FileAccessDenied : public UserFacingError {
public:
    FileAccessDenied(QString message, QString path, int code, std::exception_ptr cause)
        : UserFacingError(std::move(message)), m_path(std::move(path)), m_code(code), m_cause(std::move(cause))
    {
    }

    // The path text the message names.
    const QString& path() const noexcept { return m_path; }
    // EACCES or EPERM.
    int code() const noexcept { return m_code; }
    // The failure this error replaced.
    const std::exception_ptr& cause() const noexcept { return m_cause; }

private:
    QString m_path;
    int m_code;
    std::exception_ptr m_cause;
};
