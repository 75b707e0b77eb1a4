/*
 * Checks the shell tools and their session adapter against the workspace's real terminal store,
 * with a small script in place of a shell. A terminal is opened in the store, its output arrives
 * through the event loop, and the tool reads it through the adapter by folder and conversation.
 * The store also decides when a session ends, so the tests close and reopen terminals there.
 */
#include "ToolTestSupport.h"

#include "projects/ProjectTerminals.h"
#include "store/WorkspaceTerminals.h"
#include "tools/ProjectTerminalSessions.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace tooltest;

namespace {

// The shell tools over the workspace's real terminal store.
class ProjectTerminalSessionsTest : public ToolFixture {
protected:
    // The base fixture's host and dispatcher are replaced by ones that know the adapter. The
    // adapter comes first because the services hold a plain pointer to it, and the approvals must
    // be pointed at the new host.
    void SetUp() override
    {
        ToolFixture::SetUp();
        adapter = std::make_unique<ProjectTerminalSessions>(workspaceterminals::of(*workspace));
        ToolHost::Services services;
        services.approvals = &approvals;
        services.backgroundCommands = &background;
        services.terminals = adapter.get();
        host = std::make_unique<ToolHost>(*workspace, std::move(services));
        approvals.host = host.get();
        dispatcher = std::make_unique<ToolDispatcher>(*host);
        dispatcher->add(std::make_unique<ShellTools>(*host));
        // The script prints one known line and then becomes cat, which waits for input, so the
        // terminal stays open after its output.
        program = folder + QStringLiteral("/../print.sh");
        writeFile(program, "#!/bin/sh\necho 'make: ok'\nexec /bin/cat\n");
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    }
    void TearDown() override
    {
        // The terminals are closed before the base fixture is torn down, while the workspace that
        // owns their store still exists.
        workspaceterminals::of(*workspace).closeAllNow();
        ToolFixture::TearDown();
    }

    std::unique_ptr<ProjectTerminalSessions> adapter;
    QString program;
};

TEST_F(ProjectTerminalSessionsTest, ReadsTheChatsTerminalThroughInvoke)
{
    turn.directory = folder;
    const auto session = workspaceterminals::of(*workspace).open(folder, conversation, program, {QStringLiteral("-l")});
    QElapsedTimer timer;
    timer.start();
    // Output is delivered by events, so they have to be processed while waiting. After ten seconds
    // the loop gives up and the comparison below reports the failure.
    while (!session->recentOutput().contains(QStringLiteral("make: ok")) && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(invoke(QStringLiteral("read_terminal_output"), {}, Access::full), QStringLiteral("make: ok"));

    // The folder terminal of the same folder is not the chat's.
    workspaceterminals::of(*workspace).close(folder, conversation);
    // No conversation is given, so this terminal belongs to the folder alone. The chat's read must
    // fail instead of falling back to it.
    workspaceterminals::of(*workspace).open(folder, std::nullopt, program, {});
    EXPECT_EQ(thrownMessage([&] { invoke(QStringLiteral("read_terminal_output"), {}, Access::full); }),
              QStringLiteral("本次对话还没有终端输出。可以在聊天菜单选择「显示或隐藏终端」。"));
}

TEST_F(ProjectTerminalSessionsTest, OneSessionAnswersAsOneObject)
{
    ProjectTerminals& terminals = workspaceterminals::of(*workspace);
    const auto first = terminals.open(folder, conversation, program, {});
    const std::shared_ptr<TerminalSession> seen = adapter->session(folder, conversation);
    ASSERT_NE(seen, nullptr);
    // A trailing slash does not make another folder: the lookup gives the same object.
    EXPECT_EQ(adapter->session(folder + QStringLiteral("/"), conversation), seen);

    // Closed and opened again: another session, another object.
    terminals.close(folder, conversation);
    EXPECT_EQ(adapter->session(folder, conversation), nullptr);
    terminals.open(folder, conversation, program, {});
    const std::shared_ptr<TerminalSession> next = adapter->session(folder, conversation);
    ASSERT_NE(next, nullptr);
    // The old object is still held by seen, so its address cannot be used again and the two
    // pointers differ only if a new object was made.
    EXPECT_NE(next, seen);
}

}  // namespace
