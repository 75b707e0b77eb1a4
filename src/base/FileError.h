#pragma once

#include <QString>
#include <stdexcept>

// A failed file-system call: the operation, the path and the errno value.
class FileError : public std::runtime_error {
public:
    FileError(QString operation, QString path, int code);

    const QString& operation() const { return m_operation; }
    const QString& path() const { return m_path; }
    int code() const { return m_code; }
    // The system's description of code.
    QString reason() const;
    bool isPermissionDenied() const;
    bool isNoSpace() const;

private:
    QString m_operation;
    QString m_path;
    int m_code;
};
