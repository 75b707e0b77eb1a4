#pragma once

#include "base/Clock.h"
#include "base/Timestamp.h"

#include <QList>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <optional>

// A small file beside the history naming the runs under way, its time moved
// on every few seconds while they go. The history is saved only now and then
// during a run; after a crash the next start reads here when the runs were
// last seen going, so an interrupted run does not look shorter than it was.
// The beat keeps real time, whatever the clock it reads the moment from, so
// it never holds a test clock's timers.
class LiveRunsBeat {
public:
    static constexpr qint64 intervalMs = 2000;

    LiveRunsBeat(QString path, Clock& clock);
    ~LiveRunsBeat();
    LiveRunsBeat(const LiveRunsBeat&) = delete;
    LiveRunsBeat& operator=(const LiveRunsBeat&) = delete;

    // The runs under way now; none removes the file.
    void setLive(const QList<QUuid>& runs);

    struct Seen {
        QList<QUuid> runs;
        Timestamp at;
    };
    // What a file left by an earlier process says; none for a missing or
    // unreadable one, or anything but a small regular file.
    static std::optional<Seen> read(const QString& path);
    static void remove(const QString& path);
    static QString besideHistory(const QString& historyFile);

private:
    void beat();

    QString m_path;
    Clock& m_clock;
    QList<QUuid> m_runs;
    QTimer m_timer;
};
