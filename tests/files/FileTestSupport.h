#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

// Small helpers for the file tool tests.
namespace filetest {

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);
QStringList entries(const QString& folder);  // hidden ones included, sorted
bool exists(const QString& path);            // without following a link
unsigned modeOf(const QString& path);
bool isLink(const QString& path);
void makeLink(const QString& target, const QString& link);

// The message of what fn throws ("<no error>" when it returns), and its errno for a FileError.
QString messageOf(const std::function<void()>& fn, int* code = nullptr);

// A folder on another file system than the temporary folder, when one is writable (/dev/shm).
QString otherDeviceFolder();

}  // namespace filetest
