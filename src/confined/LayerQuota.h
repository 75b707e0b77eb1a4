#pragma once

#include "base/CancellationToken.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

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
    // The bytes folders take on disk, links not followed; folders the run closed are opened for their owner.
    static qint64 usage(const QStringList& folders);

private:
    void measure();

    QStringList m_uppers;
    qint64 m_limit;
    CancellationToken m_stop;
    QTimer m_timer;
    int m_interval = 0;
    bool m_busy = false;
    bool m_exceeded = false;
    std::shared_ptr<bool> m_alive;
};
