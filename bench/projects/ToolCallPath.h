#pragma once

// run_command as a model's call reaches it: the app's agent stack over a
// workspace of its own (its history in a folder beside the program), each
// call a run of one conversation, through the tool dispatcher. A call that
// would show a card stops the benchmark: every call measured is card-less.
#include "agent/AgentRuntime.h"
#include "base/Async.h"
#include "platform/UserDefaults.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceEnvironment.h"
#include "store/WorkspaceSessions.h"
#include "tools/ToolApprovals.h"
#include "tools/ToolDispatcher.h"

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

class ToolCallPath {
public:
    ToolCallPath() : m_state(QDir::currentPath() + QStringLiteral("/tool-call-bench-XXXXXX"))
    {
        WorkspaceEnvironment environment;
        environment.appFolder = m_state.path() + QStringLiteral("/Halvex");
        environment.documentsFolder = m_state.path() + QStringLiteral("/Documents");
        environment.defaults = &m_defaults;
        environment.skinDefaults = &m_defaults;
        m_workspace = std::make_unique<Workspace>(std::move(environment));
        async::runBlocking(m_workspace->load());
        AgentRuntime::Options options;
        options.approvals = &m_noCards;
        m_runtime = std::make_unique<AgentRuntime>(*m_workspace, std::move(options));
        Conversation chat;
        chat.id = m_conversation;
        m_workspace->modifyHistory([&](History& history) { history.conversations.prepend(chat); });
    }

    struct Outcome {
        double seconds = 0;
        QString report;  // what the model gets back
    };

    // One run_command call of command in folder, the folder bound to the turn, in mode.
    Outcome run(const QString& folder, const QString& command, Access mode)
    {
        m_workspace->setAccess(mode);
        ::Run record = ::Run::make(m_conversation, command, runstatus::running);
        m_workspace->modifyHistory([&](History& history) { history.runs.prepend(record); });
        const RunContext context = m_workspace->sessions().open(m_conversation, record.id, false, false);
        ToolRequest request;
        request.name = QStringLiteral("run_command");
        request.arguments = QJsonObject{{QStringLiteral("command"), command}};
        request.mode = mode;
        request.useTools = true;
        request.conversation = m_conversation;
        request.offered = {request.name};
        ToolTurn turn;
        turn.directory = folder;
        turn.roots = {folder};
        Outcome outcome;
        const auto start = std::chrono::steady_clock::now();
        outcome.report = async::runBlocking(m_runtime->dispatcher().invoke(request, turn, context));
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m_workspace->sessions().close(context, true);
        return outcome;
    }

private:
    class NoCards : public ToolApprovals {
    public:
        QCoro::Task<> allow(RunContext, QString action, QString target, QString, bool, bool) override
        {
            std::fprintf(stderr, "the call asked for a card: %s\n%s\n", qPrintable(action), qPrintable(target));
            std::exit(1);
            co_return;
        }
    };

    QTemporaryDir m_state;
    MemoryUserDefaults m_defaults;
    NoCards m_noCards;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<AgentRuntime> m_runtime;
    QUuid m_conversation = QUuid::createUuid();
};
