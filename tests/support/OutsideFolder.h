#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace testsupport {

// A folder that a confined command must neither read nor write, made outside
// /tmp and the homes (under /var/tmp), so that a confinement that showed the
// rest of the file system, read-only or writable, would reach it: a test
// over it fails wherever the build tree is.
class OutsideFolder {
public:
    OutsideFolder() : m_dir(QStringLiteral("/var/tmp/tamsel-outside-XXXXXX")) {}
    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString& relative = {}) const
    {
        const QString root = QDir(m_dir.path()).canonicalPath();
        return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
    }
    // Writes bytes to relative and returns its path.
    QString write(const QString& relative, const QByteArray& bytes) const
    {
        QFile file(path(relative));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        return file.fileName();
    }

private:
    QTemporaryDir m_dir;
};

}  // namespace testsupport
