#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// A history file held open after its load, with the identity it had when
// read: the runs' operations left undecoded are read from it again by their
// offsets, rather than kept in memory. Replacing the file by renaming (as the
// app saves) leaves the held one as it was; a change in place shows as a new
// identity.
class KeptHistoryFile {
public:
    // Takes descriptor; identity: the file's status when it was read.
    KeptHistoryFile(QString path, int descriptor, const struct stat& identity)
        : m_path(std::move(path)), m_descriptor(descriptor), m_identity(identity)
    {
    }
    KeptHistoryFile(const KeptHistoryFile&) = delete;
    KeptHistoryFile& operator=(const KeptHistoryFile&) = delete;
    ~KeptHistoryFile();

    // Whether the file is still as it was read.
    bool unchanged() const;
    // The size bytes from offset into into; false on a read error, a short
    // read or a file no longer as it was read.
    bool read(qsizetype offset, qsizetype size, QByteArray& into) const;

    const QString& path() const { return m_path; }

private:
    QString m_path;
    int m_descriptor;
    struct stat m_identity;
};
