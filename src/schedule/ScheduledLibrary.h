#pragma once

#include "base/CancellationToken.h"
#include "schedule/ScheduledArchive.h"

#include <QObject>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <optional>

class ClockLock;

// The one store of scheduled jobs and prompt skills, kept in automation.json
// and rewritten whole after every change; and the clock that starts due jobs.
// A file that exists but cannot be read is left untouched and refuses every
// write until the app restarts. Main thread only.
class ScheduledLibrary : public QObject {
    Q_OBJECT

public:
    // The zone of every next-run computation, asked each time; none: the system's.
    using ZoneSource = std::function<QTimeZone()>;
    using Readiness = std::function<bool()>;
    using Runner = std::function<void(const ScheduledJob&)>;

    static inline const QString loadFailurePrefix = QStringLiteral("无法读取本地定时任务与技能。");
    static inline const QString missingFields = QStringLiteral("请填写名称与指令。");
    static constexpr qint64 passIntervalMs = 5000;
    // The file is read only up to this size.
    static constexpr qsizetype maxFileBytes = qsizetype(32) << 20;

    // Loads file at once.
    explicit ScheduledLibrary(QString file, ZoneSource zone = {}, QObject* parent = nullptr);
    ~ScheduledLibrary() override;

    const ScheduledArchive& archive() const { return m_archive; }
    // The message for the user: a load failure or a failed pass of the clock.
    const std::optional<QString>& problem() const { return m_problem; }
    const QString& file() const { return m_file; }
    bool loadFailed() const { return m_loadFailed; }
    QTimeZone zone() const;

    // Starts the clock once: a pass at once, then one every 5 seconds on
    // Clock::current(). Only one process runs a clock over a file: false
    // (and no clock) while another holds it.
    bool start(Readiness whenReady, Runner run);
    bool isRunning() const { return m_clockStarted; }

    // One pass: when ready, marks the earliest due job as run (its next run
    // counted from now), writes the file and only then hands run the job as
    // it was. A failure goes to problem() and starts nothing.
    void runDue(Timestamp now, bool isReady, const Runner& run);

    // Adds or replaces by id; the title and prompt are stored trimmed. Throws
    // WorkspaceError or FileError with the text to show; nothing changes then.
    void save(ScheduledJob job, Timestamp now);
    void save(PromptSkill skill);
    void removeJob(const QUuid& id);
    void removeSkill(const QUuid& id);

signals:
    void changed();

private:
    void load();
    void commit(ScheduledArchive archive);
    static std::pair<QString, QString> validated(const QString& title, const QString& prompt);
    void setProblem(std::optional<QString> problem);

    QString m_file;
    ZoneSource m_zone;
    ScheduledArchive m_archive;
    std::optional<QString> m_problem;
    bool m_loadFailed = false;
    bool m_clockStarted = false;
    CancellationToken m_clock;
    std::unique_ptr<ClockLock> m_lock;
};
