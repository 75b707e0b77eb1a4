#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A minimal in-memory reader of the ZIP container of an office package: the
// central directory and single entries, stored or raw-deflated. No ZIP64,
// encryption or data descriptors. Every structural fault throws WorkspaceError
// with damagedMessage.
class OfficeArchive {
public:
    struct Entry {
        QString name;  // UTF-8, invalid sequences replaced
        int method = 0;
        qint64 offset = 0;
        qint64 compressed = 0;
        qint64 size = 0;
    };

    explicit OfficeArchive(QByteArray bytes);

    const QList<Entry>& entries() const { return m_entries; }

    // The entry's bytes; budget (declared uncompressed bytes still allowed) is
    // lowered by its size.
    QByteArray extract(const Entry& entry, qint64& budget) const;

    static const QString& damagedMessage();

private:
    QByteArray m_bytes;
    QList<Entry> m_entries;
};
