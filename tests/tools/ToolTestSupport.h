#pragma once

#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "shell/BackgroundCommandManager.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/LoadedWorkspace.h"
#include "support/TempHome.h"
#include "tools/LocalFileTools.h"
#include "tools/ShellTools.h"
#include "tools/TerminalSessions.h"
#include "tools/ToolApprovals.h"
#include "tools/ToolCatalogue.h"
#include "tools/ToolDispatcher.h"
#include "tools/ToolHost.h"
#include "support/ScriptedApprovals.h"
#include "support/ThrownMessage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>

namespace tooltest {

// One approval card as the scripted user saw it.
using Card = testsupport::ApprovalCard;
using testsupport::ScriptedApprovals;

class FakeTerminal : public TerminalSession {
public:
    explicit FakeTerminal(QString text) : text(std::move(text)) {}
    QString recentOutput() const override { return text; }
    QString text;
};

class FakeTerminals : public TerminalSessions {
public:
    std::map<std::pair<QString, QUuid>, std::shared_ptr<TerminalSession>> sessions;
    std::function<void()> onLookup;
    std::shared_ptr<TerminalSession> session(const QString& folder, const QUuid& chat) const override
    {
        if (onLookup)
            onLookup();
        const auto found = sessions.find({folder, chat});
        return found == sessions.end() ? nullptr : found->second;
    }
};

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A workspace in a home of its own with one conversation and one live run,
// the dispatcher over it with the file and shell families, and a scripted user.
class ToolFixture : public ::testing::Test {
protected:
    TempHome home;
    std::unique_ptr<Workspace> workspace;
    ScriptedApprovals approvals;
    BackgroundCommandManager background;
    FakeTerminals terminals;
    std::unique_ptr<ToolHost> host;
    std::unique_ptr<ToolDispatcher> dispatcher;
    QUuid conversation = QUuid::createUuid();
    QUuid runID = QUuid::createUuid();
    RunContext context;
    ToolTurn turn;
    QString folder;  // a project folder (links resolved)
    bool browserConnected = false;
    bool manifest = false;

    void SetUp() override
    {
        // A confined run's scratch and layer go on a pool thread after its result, and a
        // scan taken ahead writes the app's state: both end before the home goes.
        home.beforeRemoval([] { QThreadPool::globalInstance()->waitForDone(60000); });
        WorkspaceEnvironment environment = testsupport::workspaceEnvironment(home);
        // The system clock: background commands wait on it.
        workspace = testsupport::loadedWorkspace(std::move(environment));
        async::runBlocking(workspace->flushed());

        ToolHost::Services services;
        services.approvals = &approvals;
        services.backgroundCommands = &background;
        services.terminals = &terminals;
        services.browserPluginConnected = [this] { return browserConnected; };
        services.chromeManifestInstalled = [this] { return manifest; };
        services.downloadsFolder = [this] { return std::optional(home.path() + QStringLiteral("/Downloads")); };
        host = std::make_unique<ToolHost>(*workspace, std::move(services));
        approvals.host = host.get();
        dispatcher = std::make_unique<ToolDispatcher>(*host);
        dispatcher->add(std::make_unique<LocalFileTools>());
        dispatcher->add(std::make_unique<ShellTools>(*host));

        folder = QDir(home.path()).canonicalPath() + QStringLiteral("/project");
        QDir().mkpath(folder);

        context = testsupport::openedRun(*workspace, conversation, runID, QStringLiteral("测试"));
    }

    void TearDown() override { async::runBlocking(background.stopAll(std::nullopt)); }

    // Begins the call's operation as the run loop does.
    void begin(const QString& name, const QJsonObject& arguments)
    {
        workspace->sessions().of(context).setRunOperation(ChatOperation::tool(name, arguments));
    }

    // The request the run loop makes: offered everything the dispatcher lists now.
    ToolRequest request(const QString& name, const QJsonObject& arguments, Access mode)
    {
        ToolRequest r;
        r.name = name;
        r.arguments = arguments;
        r.mode = mode;
        r.useTools = true;
        r.conversation = conversation;
        ToolListRequest list;
        list.directory = turn.directory;
        r.offered = toolcatalogue::names(dispatcher->toolDefinitions(list));
        return r;
    }

    QString invoke(const QString& name, const QJsonObject& arguments, Access mode)
    {
        begin(name, arguments);
        return async::runBlocking(dispatcher->invoke(request(name, arguments, mode), turn, context));
    }

    std::optional<ChatOperation> operation() const { return workspace->sessions().of(context).runOperation(); }
    const ::Run& run() const { return *workspace->history().run(runID); }
};

using testsupport::thrownMessage;

}  // namespace tooltest
