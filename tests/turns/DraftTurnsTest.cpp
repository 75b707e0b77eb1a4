#include "base/Async.h"
#include "TurnScenario.h"

#include "provider/Connections.h"
#include "commands/WorkspaceStudio.h"
#include "files/LocalFileDefinitions.h"
#include "store/ComposerContext.h"
#include "store/RunStatus.h"
#include "studio/WorkspaceDrafts.h"
#include "turns/DraftTurns.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace turntest;

namespace {

QJsonObject toolCall(const QString& id, const QString& name, const QJsonObject& arguments)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("type"), QStringLiteral("function")},
            {QStringLiteral("function"),
             QJsonObject{{QStringLiteral("name"), name},
                         {QStringLiteral("arguments"), QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))}}}};
}

FakeResponse reply(const QString& content, const QJsonArray& calls = {})
{
    QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    if (!calls.isEmpty())
        message.insert(QStringLiteral("tool_calls"), calls);
    return FakeResponse::json(QJsonObject{
        {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}}}}});
}

QJsonObject write(const QString& path, const QString& content)
{
    return {{QStringLiteral("path"), path}, {QStringLiteral("content"), content}};
}

QStringList draftFolders()
{
    return QDir(QDir(QDir::tempPath()).canonicalPath())
        .entryList({QStringLiteral("TamselDrafts-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A dual-draft turn over a real git repository: creator on the scenario's
// provider, the partner on a second provider chosen by hand.
class DraftTurns : public TurnScenario {
public:
    FakeModelServer partnerServer;
    APIConnection partner;
    QTemporaryDir dir;
    QString project;
    QStringList foldersBefore;
    QByteArray previousTemp;

    void SetUp() override
    {
        TurnScenario::SetUp();
        draftturns::install(*turns, {[](const QString&) { return LocalFiles::definitions(); }});
        Workspace* shared = workspace.get();
        turns->setPartnerLookup(
            [shared](const ModelChoice& creator) { return workspacestudio::partnerAvailable(*shared, creator); });
        partner.id = QUuid::createUuid();
        partner.name = QStringLiteral("partner");
        partner.baseURL = partnerServer.baseUrl() + QStringLiteral("/v1");
        partner.models = {QStringLiteral("partner-model")};
        async::runBlocking(workspace->connections().save(partner, QStringLiteral("sk-partner")));

        ASSERT_TRUE(dir.isValid());
        // A temporary folder of this test's own: tests running at once make working folders too.
        previousTemp = qgetenv("TMPDIR");
        const QString temp = QDir(dir.path()).canonicalPath() + QStringLiteral("/tmp");
        ASSERT_TRUE(QDir().mkpath(temp));
        qputenv("TMPDIR", QFile::encodeName(temp));
        project = QDir(dir.path()).canonicalPath() + QStringLiteral("/project");
        put(QStringLiteral("src/app.py"), "def main():\n    return 1\n");
        put(QStringLiteral("run.sh"), "#!/bin/sh\npython3 src/app.py\n");
        ::chmod(QFile::encodeName(project + QStringLiteral("/run.sh")).constData(), 0755);
        put(QStringLiteral(".gitignore"), "dist/\n");
        put(QStringLiteral("dist/bundle.js"), "ignored\n");
        put(QStringLiteral(".env"), "API_KEY=sk-secret\n");
        QDir().mkpath(QDir(dir.path()).canonicalPath() + QStringLiteral("/shared"));
        ::symlink(QFile::encodeName(QDir(dir.path()).canonicalPath() + QStringLiteral("/shared")).constData(),
                  QFile::encodeName(project + QStringLiteral("/linked")).constData());
        QProcess git;
        git.setWorkingDirectory(project);
        git.start(QStringLiteral("/usr/bin/git"), {QStringLiteral("init"), QStringLiteral("-q")});
        ASSERT_TRUE(git.waitForFinished(10000));
        foldersBefore = draftFolders();
    }

    void TearDown() override
    {
        TurnScenario::TearDown();
        if (previousTemp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTemp);
    }

    void put(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = project + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QMap<QString, QByteArray> tree() const
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(project, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral("/.git")))
                continue;
            QFile file(path);
            const QFileInfo info(path);
            out.insert(QDir(project).relativeFilePath(path),
                       info.isSymLink() ? "link" : info.isDir() ? "dir" : (file.open(QIODevice::ReadOnly) ? file.readAll() : ""));
        }
        return out;
    }

    // Starts the dual-draft turn in a new conversation bound to the project; its id.
    QUuid explore()
    {
        const QUuid chat = newConversation();
        workspace->modifyHistory([&](History& history) {
            history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(project, true);
        });
        QueuedTurn turn;
        turn.conversation = chat;
        turn.message = Message::make(true, QStringLiteral("给 main 加上参数"));
        turn.title = QStringLiteral("双稿");
        turn.directory = StoredUrl::fromLocalPath(project, true);
        turn.collaboration = StudioCollaboration{StudioCollaborationMode::dualDraftOnce, partner.id, QStringLiteral("partner-model")};
        EXPECT_TRUE(async::runBlocking(turns->start(turn, ModelChoice{connection, QStringLiteral("test-model")})));
        return chat;
    }

    void scriptBothDrafts()
    {
        server.enqueue(reply(QStringLiteral("先改 app"),
                             {toolCall(QStringLiteral("a1"), QStringLiteral("edit_text_file"),
                                       {{QStringLiteral("path"), QStringLiteral("src/app.py")},
                                        {QStringLiteral("old_text"), QStringLiteral("return 1")},
                                        {QStringLiteral("new_text"), QStringLiteral("return 2")}}),
                              toolCall(QStringLiteral("a2"), QStringLiteral("write_text_file"),
                                       write(QStringLiteral("run.sh"), QStringLiteral("#!/bin/sh\npython3 src/app.py --x\n")))}));
        server.enqueue(reply(QStringLiteral("A：最小改动。")));
        partnerServer.enqueue(reply(QString(), {toolCall(QStringLiteral("b1"), QStringLiteral("run_command"),
                                                         {{QStringLiteral("command"), QStringLiteral("echo hacked > src/app.py")}}),
                                                toolCall(QStringLiteral("b2"), QStringLiteral("write_text_file"),
                                                         write(QStringLiteral("lib/new/util.py"), QStringLiteral("X = 1\n")))}));
        partnerServer.enqueue(reply(QStringLiteral("B：新模块。")));
    }

    QString adopt(const QString& slot, const QUuid& run, QList<QUrl>* urls = nullptr)
    {
        try {
            const QList<QUrl> written = async::runBlocking(workspacedrafts::adoptDraft(*workspace, slot, run));
            if (urls)
                *urls = written;
        } catch (const UserFacingError& error) {
            return error.message();
        }
        return QStringLiteral("adopted");
    }
};

TEST_F(DraftTurns, BothDraftsWorkInCopiesAndTheProjectStaysAsItWas)
{
    scriptBothDrafts();
    const QMap<QString, QByteArray> before = tree();
    const QUuid chat = explore();
    ASSERT_TRUE(settle(chat));
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(draftFolders(), foldersBefore);

    const ::Run* run = latestRun(chat);
    ASSERT_TRUE(run && run->dualDraft());
    EXPECT_EQ(run->status, runstatus::completed);
    const StudioDualDraftResult& result = *run->dualDraft();
    EXPECT_EQ(result.prompt, QStringLiteral("给 main 加上参数"));
    EXPECT_FALSE(result.adoptedSlot);
    ASSERT_FALSE(result.candidateA.error) << qPrintable(*result.candidateA.error);
    ASSERT_FALSE(result.candidateB.error) << qPrintable(*result.candidateB.error);
    EXPECT_EQ(result.candidateA.stagedWrites.size(), 2);
    ASSERT_EQ(result.candidateB.stagedWrites.size(), 1);
    EXPECT_EQ(result.candidateB.stagedWrites[0].path, QStringLiteral("lib/new/util.py"));
    EXPECT_EQ(texts(chat).last(), QStringLiteral("两份方案已独立完成。选择一稿查看差异，采纳前原文件保持不变。"));

    // The drafts were shown neither the ignored file, the credential file nor the linked folder.
    const QString system = server.requests().first().json().value(u"messages").toArray().first().toObject().value(u"content").toString();
    EXPECT_TRUE(system.contains(QStringLiteral("src/app.py")));
    EXPECT_FALSE(system.contains(QStringLiteral("dist/bundle.js")));
    EXPECT_FALSE(system.contains(QStringLiteral(".env")));
    EXPECT_FALSE(system.contains(QStringLiteral("linked")));

    // Adoption writes draft A into the project, keeping the script's mode, once only.
    QList<QUrl> urls;
    const QUuid runID = run->id;
    EXPECT_EQ(adopt(QStringLiteral("A"), runID, &urls), QStringLiteral("adopted"));
    EXPECT_EQ(urls, (QList<QUrl>{QUrl::fromLocalFile(project + QStringLiteral("/run.sh")),
                                 QUrl::fromLocalFile(project + QStringLiteral("/src/app.py"))}));
    EXPECT_EQ(tree().value(QStringLiteral("src/app.py")), "def main():\n    return 2\n");
    struct stat status {};
    ::stat(QFile::encodeName(project + QStringLiteral("/run.sh")).constData(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0755u);
    EXPECT_EQ(workspace->notice(), std::optional<QString>(QStringLiteral("已采纳 A 稿 · 2 个文件")));
    EXPECT_EQ(workspace->history().run(runID)->dualDraft()->adoptedSlot, std::optional<QString>(QStringLiteral("A")));
    EXPECT_EQ(storedHistory().run(runID)->dualDraft()->adoptedSlot, std::optional<QString>(QStringLiteral("A")));
    qsizetype delivered = 0;
    for (const OutputFile& file : workspace->history().files)
        delivered += file.runID == runID;
    EXPECT_EQ(delivered, 2);
    EXPECT_EQ(adopt(QStringLiteral("B"), runID),
              QStringLiteral("请在原对话和原项目中采纳尚未应用的完整草稿，或等待当前任务结束。"));
}

TEST_F(DraftTurns, AFailedSaveTakesTheAdoptionBackWithItsNewFolders)
{
    scriptBothDrafts();
    const QUuid chat = explore();
    ASSERT_TRUE(settle(chat));
    ASSERT_TRUE(latestRun(chat) && latestRun(chat)->dualDraft() && !latestRun(chat)->dualDraft()->candidateB.error);
    const QUuid runID = latestRun(chat)->id;
    const QMap<QString, QByteArray> before = tree();
    const qsizetype filesBefore = workspace->history().files.size();

    // A real EFBIG: the history file may not grow past half its size.
    store = [](const QString& path, const QByteArray& bytes) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = limit;
        small.rlim_cur = rlim_t(bytes.size() / 2);
        setrlimit(RLIMIT_FSIZE, &small);
        std::exception_ptr error;
        try {
            atomicfile::write(path, bytes);
        } catch (...) {
            error = std::current_exception();
        }
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, previous);
        if (error)
            std::rethrow_exception(error);
    };
    EXPECT_EQ(adopt(QStringLiteral("B"), runID), QStringLiteral("无法保存采纳记录，已取消写入。"));
    store = {};
    EXPECT_EQ(tree(), before);
    EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral("/lib")));
    EXPECT_FALSE(workspace->history().run(runID)->dualDraft()->adoptedSlot);
    EXPECT_EQ(workspace->history().files.size(), filesBefore);

    // The refusals: another selected conversation, a changed project folder.
    newConversation();
    EXPECT_EQ(adopt(QStringLiteral("B"), runID), QStringLiteral("请在原对话和原项目中采纳尚未应用的完整草稿，或等待当前任务结束。"));
    workspace->setSelected(chat);
    EXPECT_EQ(adopt(QStringLiteral("C"), runID), QStringLiteral("请在原对话和原项目中采纳尚未应用的完整草稿，或等待当前任务结束。"));
    EXPECT_EQ(adopt(QStringLiteral("B"), runID), QStringLiteral("adopted"));
    EXPECT_EQ(tree().value(QStringLiteral("lib/new/util.py")), "X = 1\n");
}

TEST_F(DraftTurns, FusionAddsBothPatchesAsChipsAndTheRequest)
{
    scriptBothDrafts();
    const QUuid chat = explore();
    ASSERT_TRUE(settle(chat));
    const QUuid run = latestRun(chat)->id;
    workspace->setDraft(QString());
    workspacedrafts::prepareDraftFusion(*workspace, run);
    workspacedrafts::prepareDraftFusion(*workspace, run);
    const QList<ComposerContextChip> chips = workspace->composer().contextChips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0].slot, QStringLiteral("A"));
    EXPECT_EQ(chips[1].slot, QStringLiteral("B"));
    EXPECT_TRUE(chips[0].patch.startsWith(QStringLiteral("A 稿 · ")));
    const QString request = QStringLiteral("请对照两稿的差异与验证结果，融合两家优点，给出一个一致的实现并重新验证。\n原始需求：给 main 加上参数");
    EXPECT_EQ(workspace->draft(), request + u'\n' + request);
}

TEST_F(DraftTurns, FailureAndStopLeaveNoWorkingFolder)
{
    server.enqueue(reply(QStringLiteral("  ")));
    partnerServer.enqueue(reply(QStringLiteral("")));
    const QUuid failed = explore();
    ASSERT_TRUE(settle(failed));
    EXPECT_EQ(latestRun(failed)->status, runstatus::failed);
    ASSERT_TRUE(latestRun(failed)->dualDraft());
    EXPECT_EQ(draftFolders(), foldersBefore);

    server.enqueue(stalled(QStringLiteral("…")));
    partnerServer.enqueue(stalled(QStringLiteral("…")));
    const QUuid stopped = explore();
    ASSERT_TRUE(pumpUntil([&] { return draftFolders().size() > foldersBefore.size(); }));
    turns->stop();
    ASSERT_TRUE(settle(stopped));
    EXPECT_EQ(draftFolders(), foldersBefore);
    EXPECT_FALSE(latestRun(stopped)->dualDraft());
}

TEST_F(DraftTurns, AskModeShowsTheApprovalFirstAndADeclineCopiesNothing)
{
    workspace->setAccess(Access::ask);
    const QUuid chat = explore();
    ASSERT_TRUE(pumpUntil([&] { return workspace->sessions().shown().approval().has_value(); }));
    const Approval card = *workspace->sessions().shown().approval();
    EXPECT_EQ(card.action, QStringLiteral("允许双稿在隔离副本中读取与验证？"));
    EXPECT_TRUE(card.explicitChoice);
    EXPECT_EQ(card.target, project + QStringLiteral("\ntest-model 和 partner-model 将分别读取相关文本并可在隔离环境运行验证命令。采纳前不会改动原项目。"));
    EXPECT_EQ(latestRun(chat)->status, runstatus::awaitingApproval);
    EXPECT_EQ(draftFolders(), foldersBefore);
    workspace->sessions().shownForUser().resolve(false, card.id);
    ASSERT_TRUE(settle(chat));
    EXPECT_EQ(latestRun(chat)->status, runstatus::declined);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(draftFolders(), foldersBefore);
}

TEST_F(DraftTurns, TurningToolsOffEndsBothDraftsAtTheirNextCheckpoint)
{
    FakeResponse slowA = reply(QStringLiteral("A 完成"));
    slowA.delayMs = 300;
    FakeResponse slowB = reply(QStringLiteral("B 完成"));
    slowB.delayMs = 300;
    server.enqueue(slowA);
    partnerServer.enqueue(slowB);
    const QUuid chat = explore();
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 1 && partnerServer.requests().size() == 1; }));
    workspace->setToolsEnabled(false);
    ASSERT_TRUE(settle(chat));
    EXPECT_NE(latestRun(chat)->status, runstatus::completed);
    EXPECT_FALSE(latestRun(chat)->dualDraft());
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(partnerServer.requests().size(), 1);
    EXPECT_EQ(draftFolders(), foldersBefore);
}

TEST_F(DraftTurns, ASubmittedDualDraftTurnRunsInTheConversationsProject)
{
    scriptBothDrafts();
    const QUuid chat = newConversation();
    workspace->modifyHistory([&](History& history) {
        history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(project, true);
    });
    QMap<ComposerContext::Key, StudioCollaboration> drafts;
    drafts.insert(chat, StudioCollaboration{StudioCollaborationMode::dualDraftOnce, partner.id, QStringLiteral("partner-model")});
    workspace->composer().setCollaborationDrafts(drafts);
    const QMap<QString, QByteArray> before = tree();
    type(QStringLiteral("给 main 加上参数"));
    ASSERT_TRUE(async::runBlocking(turns->submit()));
    // The dual-draft choice holds for one turn: two enabled models bring smart harmony back.
    EXPECT_EQ(workspace->composer().collaborationDrafts().value(chat).mode, StudioCollaborationMode::smartHarmony);
    ASSERT_TRUE(settle(chat));
    const ::Run* run = latestRun(chat);
    ASSERT_TRUE(run && run->dualDraft());
    EXPECT_EQ(run->dualDraft()->candidateB.model, QStringLiteral("partner-model"));
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(draftFolders(), foldersBefore);
}

}  // namespace
