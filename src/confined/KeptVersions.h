#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Where the run's version of a file goes when the user changed the file in
// the working folder meanwhile, or all the run wrote after a branch switch: a
// private folder of the app's (0700), never the working folder. What is kept
// there is judged as what lands in a working folder is: files are kept by
// the same relative path, readable and writable by the user alone and never
// executable, holes kept; a link is kept as a text file naming its target
// ("<name>.symlink.txt"), never as a link; a folder git would take for a
// repository (confined/LayerLanding) has the names that make it one kept
// with ".kept" added, so no git run there finds a repository. Folders on the
// way are made here and opened without following a link. A copy that would
// not leave room on the disk is not made, and keeping stops (stopped()).
class KeptVersions {
public:
    // Nothing is kept when root is empty.
    explicit KeptVersions(QString root = {});

    // Moves the file or link name of the folder open as layer to relative
    // below the root; the path it is kept at, or empty when it could not be.
    QString keep(int layer, const QByteArray& name, const QByteArray& relative);
    // Moves every file and link below the folder open as layer (at relative)
    // to the same place below the root, sensitive names left out; each in walk
    // order, with where it is kept (empty when it could not be).
    struct Kept {
        QByteArray relative;
        QString path;
    };
    QList<Kept> keepTree(int layer, const QByteArray& relative);

    const QString& root() const { return m_root; }
    // Why the run's versions stopped being kept (the disk is full), empty while they are.
    const QString& stopped() const { return m_stopped; }

    // The bound of the folder of all runs' versions: a run's folder goes once
    // older than the days, and the oldest go while all take more than the
    // megabytes (MiB). Settings; the defaults when unset or not positive.
    static inline const QString daysKey = QStringLiteral("Tamsel.confinedRuns.keptDays");
    static inline const QString limitKey = QStringLiteral("Tamsel.confinedRuns.keptLimitMB");
    static constexpr int kDefaultDays = 30;
    static constexpr qint64 kDefaultLimitMB = 2048;
    // Room left free on the disk besides a copy.
    static constexpr qint64 kReserveBytes = 64ll << 20;
    struct Bound {
        qint64 maxAgeSeconds;
        qint64 maxBytes;
    };
    // The bound as the settings say now; read on the main thread, where the settings live.
    static Bound bound();
    // Empties place (the folder of the runs' versions) by bound; the run folder spared stays whatever its age or size.
    static void prune(const QString& place, const Bound& bound, const QString& spared = {});

private:
    QString keepOne(int layer, int folder, const QByteArray& name, const QByteArray& relative);
    bool copy(int from, int to, const char* name, const struct stat& info);
    void keepBelow(int layer, int kept, const QByteArray& relative, int depth, QList<Kept>& out);
    // The folder at relative below the root, made as needed (relative "" the root).
    int openKeptFolder(const QList<QByteArray>& parts, qsizetype count);

    QString m_root;
    QString m_stopped;
};
