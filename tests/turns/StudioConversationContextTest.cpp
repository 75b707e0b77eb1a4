#include "TurnScenario.h"

#include "projects/ProjectFixtures.h"
#include "projects/ProjectTerminalSession.h"
#include "projects/ProjectTerminals.h"
#include "store/WorkspaceTerminals.h"
#include "studio/StudioConversationContext.h"

#include <QFileInfo>

namespace {

using namespace turntest;

class StudioSnapshot : public TurnScenario {
protected:
    projecttest::Folder project;
    QString folder;

    void SetUp() override
    {
        TurnScenario::SetUp();
        folder = QFileInfo(project.path()).canonicalFilePath();
        studiocontext::services().isCommand = [](const ChatOperation& op) { return op.isShell.value_or(false); };
    }
    void TearDown() override
    {
        studiocontext::services() = {};
        TurnScenario::TearDown();
    }

    static ChatOperation command(const QString& line, double started)
    {
        ChatOperation op = ChatOperation::shell(line, QStringLiteral("运行"));
        op.exitCode = 0;
        op.state = ChatOperation::State::applied;
        op.started = Timestamp{started};
        return op;
    }
    static ChatOperation write(const QString& path)
    {
        ChatOperation op;
        op.title = QStringLiteral("写入");
        op.detail = QStringLiteral("write_file");
        op.state = ChatOperation::State::applied;
        op.codePreview = OperationCodePreview::makeWrite(path.section(u'/', -1), path, QStringLiteral("x\n"));
        return op;
    }
    ::Run run(const QUuid& conversation, QList<ChatOperation> operations, bool requested = false)
    {
        ::Run made = ::Run::make(conversation, QStringLiteral("t"), QStringLiteral("已完成"));
        made.operations = std::move(operations);
        if (requested)
            made.requestID = QUuid::createUuid();
        return made;
    }
};

TEST_F(StudioSnapshot, NothingSelectedAndAFolderAlone)
{
    workspace->setSelected(std::nullopt);
    EXPECT_FALSE(studiocontext::hasContext(*workspace));
    const StudioContext empty = studiocontext::snapshot(*workspace, true);
    EXPECT_FALSE(empty.folder);
    EXPECT_TRUE(empty.roots.isEmpty());

    const QUuid id = newConversation();
    EXPECT_FALSE(studiocontext::hasContext(*workspace));
    LocalProject linked;
    linked.id = QUuid::createUuid();
    linked.folders = {StoredUrl::fromLocalPath(folder, true), StoredUrl::fromLocalPath(folder + QStringLiteral("/sub"), true)};
    workspace->modifyHistory([&](History& history) {
        history.projects = QList<LocalProject>{linked};
        history.conversation(id)->projectID = linked.id;
    });
    EXPECT_FALSE(studiocontext::hasContext(*workspace)) << "a project id alone offers nothing";
    workspace->modifyHistory(
        [&](History& history) { history.conversation(id)->projectFolder = StoredUrl::fromLocalPath(folder, true); });
    EXPECT_TRUE(studiocontext::hasContext(*workspace));
    const StudioContext context = studiocontext::snapshot(*workspace, false);
    ASSERT_EQ(context.roots.size(), 2) << "the bound folder once, then the project's other folder";
    EXPECT_EQ(context.roots[0].toLocalFile(), folder);
    EXPECT_EQ(context.folder, context.roots[0]);
    EXPECT_FALSE(context.terminal);
}

TEST_F(StudioSnapshot, RunsInScopeGiveFilesCommandAndOutputs)
{
    const QUuid id = newConversation();
    const QUuid other = QUuid::createUuid();
    const ::Run older = run(id, {write(QStringLiteral("src/old.c")), command(QStringLiteral("make"), 10)});
    const ::Run newest = run(id, {command(QStringLiteral("ls"), 5)});
    const ::Run hidden = run(id, {write(QStringLiteral("src/hidden.c")), command(QStringLiteral("rm"), 99)}, true);
    OutputFile delivered;
    delivered.id = QUuid::createUuid();
    delivered.conversation = id;
    delivered.url = StoredUrl::fromLocalPath(folder + QStringLiteral("/out.txt"));
    OutputFile inherited = delivered;
    inherited.id = QUuid::createUuid();
    inherited.inheritedDelivery = true;
    OutputFile foreign = delivered;
    foreign.id = QUuid::createUuid();
    foreign.conversation = other;
    workspace->modifyHistory([&](History& history) {
        history.conversation(id)->projectFolder = StoredUrl::fromLocalPath(folder, true);
        history.runs = {hidden, newest, older};
        history.files = {delivered, inherited, foreign};
    });
    const StudioContext context = studiocontext::snapshot(*workspace, false);
    ASSERT_EQ(context.files.size(), 1) << "the newest run in scope that changed files";
    EXPECT_EQ(context.files[0].item.filePath, QStringLiteral("src/old.c"));
    ASSERT_TRUE(context.latestCommand);
    EXPECT_EQ(context.latestCommand->detail, QStringLiteral("ls")) << "a run with a request id no message names is out";
    ASSERT_EQ(context.outputs.size(), 1);
    EXPECT_EQ(context.outputs[0].toLocalFile(), folder + QStringLiteral("/out.txt"));

    // A later finished test record replaces the run's command; an equal start does not.
    ChatOperation test = command(QStringLiteral("pytest"), 5);
    studiocontext::services().latestTest = [&](const QString& at, const QUuid& chat, const QList<QUuid>& runs) {
        EXPECT_EQ(at, folder);
        EXPECT_EQ(chat, id);
        EXPECT_FALSE(runs.contains(hidden.id));
        return std::optional<ChatOperation>(test);
    };
    EXPECT_EQ(studiocontext::snapshot(*workspace, false).latestCommand->detail, QStringLiteral("ls"));
    test.started = Timestamp{6};
    EXPECT_EQ(studiocontext::snapshot(*workspace, false).latestCommand->detail, QStringLiteral("pytest"));
}

}  // namespace

namespace {

TEST_F(StudioSnapshot, TheTerminalOfTheFolderAndConversation)
{
    const QUuid id = newConversation();
    workspace->modifyHistory(
        [&](History& history) { history.conversation(id)->projectFolder = StoredUrl::fromLocalPath(folder, true); });
    ProjectTerminals& terminals = workspaceterminals::of(*workspace);
    terminals.open(folder, QUuid::createUuid(), QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("echo other-chat; sleep 20")});
    EXPECT_FALSE(studiocontext::snapshot(*workspace, true).terminal) << "another conversation's terminal";
    const auto session = terminals.open(folder, id, QStringLiteral("/bin/sh"),
                                        {QStringLiteral("-c"), QStringLiteral("echo studio-terminal-text; sleep 20")});
    ASSERT_TRUE(pumpUntil([&] { return session->recentOutput().contains(QStringLiteral("studio-terminal-text")); }));
    EXPECT_EQ(studiocontext::snapshot(*workspace, false).terminal, QStringLiteral("终端"));
    const std::optional<QString> text = studiocontext::snapshot(*workspace, true).terminal;
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("studio-terminal-text")));
    EXPECT_TRUE(studiocontext::snapshot(*workspace, false).hasVerification());
    terminals.closeAll();
}

}  // namespace
