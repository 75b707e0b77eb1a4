#include "TurnScenario.h"

#include "base/Text.h"
#include "projects/ProjectFixtures.h"
#include "store/ComposerContext.h"
#include "studio/PreparedGitDiff.h"
#include "studio/StudioConversationContext.h"
#include "studio/StudioGitDiffAhead.h"

#include <QFileInfo>
#include <QThread>

namespace {

using namespace turntest;

const char* kKey = "sk-abcdefghijklmnopqrstu";

// A conversation bound to a git project with a changed file, a run that ran a
// failing command and wrote a file, and the studio's command rule wired.
class ContextChipsScenario : public TurnScenario {
protected:
    projecttest::Folder project;
    QUuid id;

    void SetUp() override
    {
        TurnScenario::SetUp();
        studiocontext::services().isCommand = [](const ChatOperation& operation) {
            return operation.isShell.value_or(false);
        };
        project.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        project.write(QStringLiteral("src/a.c"), "int a;\nint b;\nint c;\n");
        project.git({QStringLiteral("add"), QStringLiteral("-A")});
        project.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
        project.write(QStringLiteral("src/a.c"), QByteArray("int a;\nint b;\nint c;\nconst char* k = \"") + kKey + "\";\n");

        id = newConversation();
        const QString folder = QFileInfo(project.path()).canonicalFilePath();
        ::Run run = ::Run::make(id, QStringLiteral("t"), QStringLiteral("已完成"));
        ChatOperation command = ChatOperation::shell(QStringLiteral("make test"), QStringLiteral("运行测试"));
        command.exitCode = 1;
        command.state = ChatOperation::State::failed;
        command.outputPreview = QStringLiteral("FAILED test_a\nkey ") + QString::fromLatin1(kKey);
        ChatOperation write;
        write.title = QStringLiteral("写入");
        write.detail = QStringLiteral("write_file  src/new.c");
        write.state = ChatOperation::State::applied;
        write.codePreview = OperationCodePreview::makeWrite(
            QStringLiteral("new.c"), QStringLiteral("src/new.c"),
            QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\nint n;\n"));
        write.codePreview->createdNewFile = true;
        run.operations = QList<ChatOperation>{command, write};
        workspace->modifyHistory([&](History& history) {
            history.conversation(id)->projectFolder = StoredUrl::fromLocalPath(folder, true);
            history.runs.prepend(run);
        });
    }

    void TearDown() override
    {
        preparedgitdiff::clear();
        studiocontext::services() = {};
        TurnScenario::TearDown();
    }

    void attachAll()
    {
        ComposerContext& composer = workspace->composer();
        composer.addContextChip(ComposerContextChip::codeAnchor({QStringLiteral("src/a.c"), 2, QStringLiteral("int b;")}));
        composer.addContextChip(ComposerContextChip::gitDiff());
        composer.addContextChip(ComposerContextChip::recentVerification());
        composer.addContextChip(ComposerContextChip::changedFiles());
    }

    QString sentText() const
    {
        const QJsonArray messages = server.requests().at(0).json().value("messages").toArray();
        const QJsonValue content = messages.last().toObject().value("content");
        if (content.isString())
            return content.toString();
        return content.toArray().at(0).toObject().value("text").toString();
    }
};

TEST_F(ContextChipsScenario, ChipsReachTheRequestInOrderMaskedAndBounded)
{
    EXPECT_TRUE(studiocontext::hasContext(*workspace));
    attachAll();
    server.enqueue(answer({QStringLiteral("好的。")}));
    type(QStringLiteral("请检查"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return !server.requests().isEmpty(); }, 20000))
        << workspace->notice().value_or(QString()).toStdString();
    ASSERT_TRUE(settle(id));

    const QString text = sentText();
    const qsizetype anchor = text.indexOf(QStringLiteral("\n\n附加文本「a.c : 第 2 行」\nsrc/a.c:2\n1 | int a;\n2 | int b;"));
    const qsizetype git = text.indexOf(QStringLiteral("\n\n附加文本「Git 未提交改动」\nGit 状态\n M src/a.c"));
    const qsizetype output = text.indexOf(QStringLiteral("\n\n附加文本「最近运行/测试输出」\nmake test\n"));
    const qsizetype changes = text.indexOf(QStringLiteral("\n\n附加文本「本轮变更文件」\n\nsrc/new.c  +"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("请检查\n\n附加文本「"))) << text.toStdString();
    EXPECT_GT(anchor, 0);
    EXPECT_GT(git, anchor);
    EXPECT_GT(output, git);
    EXPECT_GT(changes, output);
    EXPECT_LE(text::utf8Size(text), text::utf8Size(QStringLiteral("请检查")) + 96000 + 4 * 64);
    EXPECT_FALSE(text.contains(QString::fromLatin1(kKey))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("MIIEpAIBAAKCAQEA")));
    EXPECT_FALSE(text.contains(QStringLiteral("PRIVATE KEY")));

    const Message& sent = chat(id).messages.first();
    EXPECT_EQ(sent.text, QStringLiteral("请检查\n\n附件：a.c : 第 2 行、Git 未提交改动、最近运行/测试输出、本轮变更文件"));
    EXPECT_EQ(sent.attachedDocuments().value_or(QStringList{}),
              (QStringList{"a.c : 第 2 行", "Git 未提交改动", "最近运行/测试输出", "本轮变更文件"}));
    EXPECT_TRUE(workspace->composer().contextChips().isEmpty());
    EXPECT_TRUE(workspace->draft().isEmpty());
    EXPECT_TRUE(workspace->composer().attachmentLoads().empty());
}

TEST_F(ContextChipsScenario, EditingTheDraftWhileChipsResolveKeepsTheComposer)
{
    attachAll();
    type(QStringLiteral("请检查"));
    turns->send();
    // Sending again while the chips resolve does nothing.
    EXPECT_TRUE(workspace->composer().loadingAttachments());
    type(QStringLiteral("请检查一下"));
    ASSERT_TRUE(pumpUntil([&] { return workspace->composer().attachmentLoads().empty(); }, 20000));
    EXPECT_EQ(workspace->notice(), QStringLiteral("草稿或项目已变化，已保留输入，请重新发送。"));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(chat(id).messages.isEmpty());
    EXPECT_EQ(workspace->draft(), QStringLiteral("请检查一下"));
    EXPECT_EQ(workspace->composer().contextChips().size(), 4);
}

TEST_F(ContextChipsScenario, AFailedResolutionStartsNoTurn)
{
    workspace->composer().addContextChip(
        ComposerContextChip::codeAnchor({QStringLiteral("src/a.c"), 2, QStringLiteral("int z;")}));
    type(QStringLiteral("看这里"));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return workspace->composer().attachmentLoads().empty(); }, 20000));
    EXPECT_EQ(workspace->notice(), QStringLiteral("「src/a.c」第 2 行已变化，请重新选择。"));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(workspace->draft(), QStringLiteral("看这里"));
    // Citing the line again replaces the stale chip.
    workspace->composer().addContextChip(
        ComposerContextChip::codeAnchor({QStringLiteral("src/a.c"), 2, QStringLiteral("int b;")}));
    ASSERT_EQ(workspace->composer().contextChips().size(), 1);
    EXPECT_EQ(workspace->composer().contextChips().first().anchor.text, QStringLiteral("int b;"));
}

// The git chip's text is made once it is attached, as the app wires it, and the send takes it while the work
// tree is as it was; a file written after it was made reaches the request as it stands at the send.
struct AheadRow {
    const char* name;
    QByteArray written;  // empty: nothing written after the text was made
};

class GitChipMadeAhead : public ContextChipsScenario, public testing::WithParamInterface<AheadRow> {};

TEST_P(GitChipMadeAhead, TheRequestHoldsWhatTheWorkTreeHoldsAtTheSend)
{
    const AheadRow& row = GetParam();
    preparedgitdiff::clear();
    StudioGitDiffAhead ahead(*workspace);
    // The work tree's files were written just now; a user's were saved a while before.
    QThread::msleep(1100);
    const qint64 made = preparedgitdiff::made();
    workspace->composer().addContextChip(ComposerContextChip::gitDiff());
    type(QStringLiteral("看改动"));
    ASSERT_TRUE(pumpUntil([&] { return preparedgitdiff::made() > made; }, 20000));
    if (!row.written.isEmpty())
        project.write(QStringLiteral("src/a.c"), row.written);
    const qint64 taken = preparedgitdiff::taken();
    server.enqueue(answer({QStringLiteral("好的。")}));
    turns->send();
    ASSERT_TRUE(pumpUntil([&] { return !server.requests().isEmpty(); }, 20000))
        << workspace->notice().value_or(QString()).toStdString();
    ASSERT_TRUE(settle(id));
    const QString text = sentText();
    EXPECT_TRUE(text.contains(QStringLiteral("附加文本「Git 未提交改动」\nGit 状态\n M src/a.c"))) << text.toStdString();
    if (row.written.isEmpty()) {
        EXPECT_EQ(preparedgitdiff::taken(), taken + 1);
        EXPECT_TRUE(text.contains(QStringLiteral("@@ -1,3 +1,4 @@\n int a;\n int b;\n int c;\n[敏感内容已隐藏]")))
            << text.toStdString();
    } else {
        EXPECT_TRUE(text.contains(QStringLiteral("+int d;"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("敏感内容"))) << text.toStdString();
    }
}

const AheadRow kAhead[] = {
    {"NothingChanged", {}},
    {"AFileWrittenAfter", "int a;\nint b;\nint c;\nint d;\n"},
};

INSTANTIATE_TEST_SUITE_P(Rows, GitChipMadeAhead, testing::ValuesIn(kAhead),
                         [](const testing::TestParamInfo<AheadRow>& info) { return std::string(info.param.name); });

}  // namespace
