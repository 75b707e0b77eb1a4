#pragma once

#include "base/CancellationToken.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <sys/stat.h>

// What a card-less run may add to its layer. While the run goes on, the
// upper folders are measured (the room their files take, holes not counted,
// a file with several links once); past the limit the run is stopped and its
// layer is dropped, not applied.
class LayerQuota : public QObject {
    Q_OBJECT
public:
    // The setting: the limit in megabytes (MiB); a user would not reach the default in ordinary builds.
    static inline const QString limitKey = QStringLiteral("Tamsel.confinedRuns.layerLimitMB");
    static constexpr qint64 kDefaultLimitMB = 20 * 1024;
    // The limit in bytes, from the settings (the default when unset or not a positive number).
    static qint64 limitBytes();

    // Watches uppers from now on; cancels stop once they take more than limit bytes.
    LayerQuota(QStringList uppers, qint64 limit, CancellationToken stop, int intervalMs = 250);
    ~LayerQuota() override;

    bool exceeded() const { return m_exceeded; }
    // The note of a run stopped at limit bytes.
    static QString note(qint64 limit);
    // A folder a measure opened up to its owner: where (the index of its folder, the path below it), what
    // it was, and its mode and change time once opened.
    struct Opened {
        qsizetype folder = 0;
        QByteArray path;
        dev_t device = 0;
        ino_t inode = 0;
        mode_t found = 0;
        mode_t set = 0;
        struct timespec changed {};
    };
    // The bytes folders take on disk, links not followed; folders the run closed are opened for their owner,
    // each named in opened when given.
    static qint64 usage(const QStringList& folders, QList<Opened>* opened = nullptr);

    // Once the run has ended: waits for a measure under way, then gives each folder a measure opened up the
    // mode the run left, unless it was changed since. Never follows a link.
    QCoro::Task<> closeAgain();

signals:
    void measuredOnce();

private:
    struct Measured {
        qint64 bytes = 0;
        QList<Opened> opened;
    };
    void measure();
    static void closeAgain(const QStringList& folders, const QList<Opened>& opened);

    QStringList m_uppers;
    qint64 m_limit;
    CancellationToken m_stop;
    QTimer m_timer;
    int m_interval = 0;
    bool m_busy = false;
    bool m_exceeded = false;
    QList<Opened> m_opened;
    std::shared_ptr<bool> m_alive;
};
