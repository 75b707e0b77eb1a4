#pragma once

#include "base/CancellationToken.h"
#include "base/Timestamp.h"
#include "projects/ProjectAction.h"
#include "projects/process/ProjectResult.h"
#include "trace/ChatOperation.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class ProjectTerminals;
class Workspace;

// What a manual test run belongs to: the folder the tests run in, the
// conversation and the run on display. Folders compare as written.
struct StudioTestScope {
    QString folder;
    std::optional<QUuid> conversation;
    std::optional<QUuid> run;

    bool operator==(const StudioTestScope&) const = default;
};
size_t qHash(const StudioTestScope& scope, size_t seed = 0);

// The app's manual test runs, in memory only: per scope the recorded test
// commands (oldest first, at most 30), the scopes running now, the time of
// the latest rollback, and a terminal store of its own. Main thread only.
class StudioTestRuns : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kKeptRecords = 30;
    static constexpr double kCommandTimeout = 120;

    struct Services {
        // The folder's test commands; throws WorkspaceError without a test entry. Runs off the main thread.
        std::function<projectaction::CommandLines(const QString& folder)> commands;
        // Runs one command in folder; throws Cancelled when the token fires.
        std::function<QCoro::Task<ProjectResult>(QString executable, QStringList arguments, QString folder,
                                                 CancellationToken token)>
            run;
        static Services system();
    };

    explicit StudioTestRuns(QObject* parent = nullptr);
    StudioTestRuns(Services services, std::unique_ptr<ProjectTerminals> terminals, QObject* parent = nullptr);
    ~StudioTestRuns() override;

    // The workspace's one store, made with the first call and owned by the workspace.
    static StudioTestRuns& of(Workspace& workspace);

    ProjectTerminals& terminals() const { return *m_terminals; }
    const QHash<StudioTestScope, Timestamp>& lastRollback() const { return m_lastRollback; }
    const QHash<StudioTestScope, QList<ChatOperation>>& results() const { return m_results; }
    const QSet<StudioTestScope>& active() const { return m_active; }
    // The handle of a scope's running task; cancelling it stops that run.
    std::optional<CancellationToken> task(const StudioTestScope& scope) const;

    void setLastRollback(const StudioTestScope& scope, Timestamp when);
    // The newest record of the scope, running or finished.
    std::optional<ChatOperation> newest(const StudioTestScope& scope) const;

    // The newest finished record among the scopes of folder and conversation
    // whose run is absent or among runs; folders compare as clean paths.
    // Records that started in the same instant are newer as they started later.
    std::optional<ChatOperation> latestFinished(const QString& folder, const QUuid& conversation,
                                                const QList<QUuid>& runs) const;

    // Starts the scope's tests unless they run already; returns at once.
    void start(const StudioTestScope& scope);
    // Cancels the scope's running task, if any.
    void stop(const StudioTestScope& scope);
    void cancelAll();

signals:
    void lastRollbackChanged();
    void resultsChanged();
    void activeChanged();

private:
    QCoro::Task<> runTests(StudioTestScope scope, CancellationToken token);
    void record(const ChatOperation& operation, const StudioTestScope& scope);

    Services m_services;
    ProjectTerminals* m_terminals;  // a child, so the workspace finds it when a conversation goes
    QHash<StudioTestScope, Timestamp> m_lastRollback;
    QHash<StudioTestScope, QList<ChatOperation>> m_results;
    // The order in which the kept records were first recorded (their starts).
    QHash<QUuid, quint64> m_recordOrder;
    quint64 m_recorded = 0;
    QSet<StudioTestScope> m_active;
    QHash<StudioTestScope, CancellationToken> m_tasks;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
