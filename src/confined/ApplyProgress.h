#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <optional>

// How far the application of one layer got, in a journal beside the run's
// marker: the number of changes the layer holds (files, links and removals),
// written before the first is applied, then each change as it is applied. A
// start after a crash or a kill reads it to say what was applied and what
// not; a quit asks the application to stop between two changes.
class ApplyProgress {
public:
    // Writes to the journal at path; stop, when set, asks the application to stop.
    ApplyProgress(QString path, const std::atomic<bool>* stop);
    ApplyProgress(const ApplyProgress&) = delete;
    ApplyProgress& operator=(const ApplyProgress&) = delete;
    ~ApplyProgress();

    // Starts the journal with planned, the changes the layer holds (layerlanding::refusals counts them).
    void begin(qsizetype planned);
    // One change applied, at relative (bytes) in the working folder.
    void applied(const QByteArray& relative);
    // One change not applied, the run's version kept aside (confined/KeptVersions).
    void kept(const QByteArray& relative);
    bool stopRequested() const;

    struct Partial {
        qsizetype planned = 0;
        qsizetype applied = 0;
        // Relative paths, in name order: those the working folder holds (the run changed or removed) first.
        QList<QByteArray> notApplied;
        qsizetype kept = 0;  // not applied, the run's version kept aside
        QString keptAt;      // where, when any was
        bool operator==(const Partial&) const = default;
    };
    // What the journal at path says of the layer upper over the working folder folder: nullopt when no
    // application began. A change in flight at a kill counts as applied when it is in the folder.
    static std::optional<Partial> read(const QString& path, const QString& upper, const QString& folder);

private:
    QString m_path;
    const std::atomic<bool>* m_stop;
    int m_fd = -1;
};
