#pragma once

#include "WorkspaceTestSupport.h"
#include "base/AtomicFile.h"
#include "store/HistoryDiskWriter.h"
#include "store/RunStatus.h"
#include "store/WorkspaceSessions.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>

namespace storetest {

// A loaded workspace over a writer that counts the history files it writes,
// with helpers to open runs in conversations of their own.
struct SessionTestHome : WorkspaceHome {
    std::atomic<int> writes{0};
    std::atomic<bool> failWrites{false};  // while set, every write fails
    std::atomic<bool> holdFailure{false};  // while set, a failing write waits before it fails
    HistoryDiskWriter writer{[this](const QString& path, const QByteArray& bytes) {
        if (failWrites && path == historyPath()) {
            while (holdFailure)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            throw std::runtime_error("disk full");
        }
        atomicfile::write(path, bytes);
        if (path == historyPath())
            ++writes;
    }};
    std::unique_ptr<Workspace> workspace;

    SessionTestHome()
    {
        WorkspaceEnvironment env = environment();
        env.writer = &writer;
        workspace = open(env);
        settledWrites();
        writes = 0;
    }
    WorkspaceSessions& sessions() { return workspace->sessions(); }

    // Waits until every write submitted so far has ended; returns the count.
    int settledWrites()
    {
        spin();
        writer.write(History(), home.path() + QStringLiteral("/drain.json"));
        return writes;
    }
    static void spin()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QUuid addConversation(const QString& title)
    {
        Conversation conversation;
        conversation.id = QUuid::createUuid();
        conversation.title = title;
        workspace->modifyHistory([&](History& history) { history.conversations.prepend(conversation); });
        return conversation.id;
    }
    QUuid addRun(const QUuid& conversation, const QString& status = runstatus::running)
    {
        Run run = Run::make(conversation, QStringLiteral("任务"), status);
        workspace->modifyHistory([&](History& history) { history.runs.prepend(run); });
        return run.id;
    }
    // A live run in a new conversation.
    RunContext start(const QString& title = QStringLiteral("对话"))
    {
        const QUuid conversation = addConversation(title);
        return sessions().open(conversation, addRun(conversation), false, true);
    }
};

}  // namespace storetest
