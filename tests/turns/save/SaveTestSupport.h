#pragma once

#include "base/Async.h"
#include "base/Errors.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/LoadedWorkspace.h"
#include "support/TempHome.h"
#include "tools/ToolApprovals.h"
#include "tools/ToolHost.h"
#include "turns/save/ModelFileSaver.h"
#include "turns/save/SavePanel.h"
#include "support/ScriptedApprovals.h"
#include "support/ThrownMessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace savetest {

// The user, scripted: every card is kept; the answers are taken in order
// ("yes" or "no"), and an unplanned card is approved.
struct Approvals : testsupport::ScriptedApprovals {
    Approvals() { approveUnplanned = true; }
};

// The save panel, scripted: answers the path it is given (none = cancelled).
class Panel : public SavePanel {
public:
    std::optional<QString> answer;
    QStringList suggested;

    QCoro::Task<std::optional<QString>> choose(QString suggestedName) override
    {
        suggested.append(suggestedName);
        std::optional<QString> chosen = answer;
        co_return chosen;
    }
};

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The names in folder, hidden ones included.
inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

using testsupport::thrownMessage;

// A workspace in a home of its own with one conversation and one live run,
// the saver over it, a scripted user and panel, and a working folder.
class SaveFixture : public ::testing::Test {
protected:
    TempHome home;
    std::unique_ptr<Workspace> workspace;
    Approvals approvals;
    Panel panel;
    std::unique_ptr<ToolHost> host;
    std::unique_ptr<ModelFileSaver> saver;
    QUuid conversation = QUuid::createUuid();
    QUuid runID = QUuid::createUuid();
    RunContext context;
    QString root;       // the home with its links resolved
    QString folder;     // a working folder
    QString downloads;  // the Downloads folder

    void SetUp() override
    {
        root = QDir(home.path()).canonicalPath();
        folder = root + QStringLiteral("/project");
        downloads = root + QStringLiteral("/Downloads");
        QDir().mkpath(folder);
        QDir().mkpath(downloads);

        WorkspaceEnvironment environment = testsupport::workspaceEnvironment(home);
        environment.documentsFolder = root + QStringLiteral("/Documents");
        workspace = testsupport::loadedWorkspace(std::move(environment));
        async::runBlocking(workspace->flushed());

        ToolHost::Services services;
        services.approvals = &approvals;
        services.downloadsFolder = [this] { return std::optional(downloads); };
        host = std::make_unique<ToolHost>(*workspace, std::move(services));
        ModelFileSaver::Services saving;
        saving.panel = &panel;
        saving.downloadsFolder = [this] { return std::optional(downloads); };
        saver = std::make_unique<ModelFileSaver>(*host, std::move(saving));

        context = testsupport::openedRun(*workspace, conversation, runID, QStringLiteral("测试"));
    }

    SavedOutput save(const QString& name, const QString& text, std::optional<QString> directory, Access mode,
                     bool uniqueName = false)
    {
        return async::runBlocking(saver->save(context, name, OutputContent::makeText(text), std::move(directory), mode,
                                              conversation, uniqueName));
    }

    // Starts a new run in the conversation's session, as the next turn does.
    void nextRun()
    {
        workspace->sessions().close(context, true);
        runID = QUuid::createUuid();
        ::Run run = ::Run::make(conversation, QStringLiteral("任务"), QStringLiteral("运行中"));
        run.id = runID;
        workspace->modifyHistory([&](History& history) { history.runs.prepend(run); });
        context = workspace->sessions().open(conversation, runID, false, false);
    }

    QString artifactFolder() const
    {
        return workspace->folders().managedProjectsRoot + QStringLiteral("/作品-") +
               conversation.toString(QUuid::WithoutBraces).toUpper();
    }

    qsizetype outputRecords() const { return workspace->history().files.size(); }
    const ::Run& run() const { return *workspace->history().run(runID); }
};

}  // namespace savetest
