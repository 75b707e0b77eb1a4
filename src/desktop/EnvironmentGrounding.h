#pragma once

#include "platform/DesktopApplications.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <optional>

// The text snapshot of the machine that opens an agent turn: installed and
// running applications (at most 40), traces of two local agent tools in the
// home folder, and whether the AT-SPI bus is enabled and X11 window capture
// is usable. The scan is cached and redone only when an applications folder
// or the running set changed. Calls are served one after another off the main thread.
class EnvironmentGrounding {
public:
    struct Sources {
        QString home;
        QStringList folders;  // the "applications" folders, scanned flat
        std::function<QList<RunningApplication>()> running;
        std::function<bool()> accessibility;  // the AT-SPI bus answers and is enabled
        std::function<bool()> screen;         // X11 window capture is usable
        std::function<bool()> wayland;        // a Wayland session
    };

    static EnvironmentGrounding& shared();
    static Sources systemSources();

    explicit EnvironmentGrounding(Sources sources);
    ~EnvironmentGrounding();

    QCoro::Task<QString> snapshot();
    // The same, on the calling thread.
    QString snapshotNow();
    // Waits for the snapshots under way. The app's end calls it: a snapshot
    // asks the session bus, whose globals go once the program leaves main.
    void finish();
    // The same within limit; false when one still runs.
    bool finish(std::chrono::milliseconds limit);
    // How long the app's end waits for a snapshot under way.
    static constexpr std::chrono::seconds endLimit{2};

    // How often the folders were listed (for tests of the cache).
    int scans() const { return m_scans; }

private:
    struct Entry {
        QString key;   // the desktop-file id, or the program of an unmatched running application
        QString file;  // the sort name: the desktop file's name
        QString name;
        QString id;
    };
    QString listing(const QMap<QString, Entry>& installed, const QMap<QString, Entry>& running) const;

    Sources m_sources;
    QThreadPool m_pool;
    std::optional<QList<std::optional<QDateTime>>> m_signatures;
    QMap<QString, Entry> m_installed;
    QSet<QString> m_lastRunning;
    QString m_listing;
    int m_scans = 0;
};
