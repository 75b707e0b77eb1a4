// The file branch over a temporary folder: cards answered yes, no and
// "always", remembered path approvals, previews and records of writes,
// moves carrying the run's records along, and local previews.
#include "ToolTestSupport.h"

#include "store/RunStatus.h"

using namespace tooltest;

namespace {

class LocalFileToolsTest : public ToolFixture {
protected:
    QString path(const QString& name) const { return folder + u'/' + name; }
    // The replace flag is left out altogether unless asked for, so the default arguments are those
    // of a call that never mentions replacing.
    QJsonObject write(const QString& name, const QString& content, bool replace = false) const
    {
        QJsonObject arguments{{QStringLiteral("path"), path(name)}, {QStringLiteral("content"), content}};
        if (replace)
            arguments.insert(QStringLiteral("replace_existing"), true);
        return arguments;
    }
    QJsonObject read(const QString& name) const { return {{QStringLiteral("path"), path(name)}}; }
    QList<OutputFile> records() const { return workspace->history().files; }
    // Only the scoped mode is given the conversation's artifacts; the ask and full modes get an
    // empty set.
    ToolCall previewCall(const ToolRequest& r)
    {
        return ToolCall{r, turn, context, *host, {}, r.mode == Access::scoped ? host->scopedArtifacts(conversation) : QSet<QString>{}};
    }
    // Calls localPreview directly instead of going through the dispatcher. The call object is a
    // local, which is fine because runBlocking returns only once the task has finished. An empty
    // optional means the text is not a local page.
    std::optional<QString> preview(const QString& text, Access mode)
    {
        const ToolRequest r = request(QStringLiteral("open_page"), {}, mode);
        ToolCall call = previewCall(r);
        return async::runBlocking(LocalFileTools::localPreview(call, text));
    }
};

// Follows one file through two writes in the same run and checks the card, the operation's
// preview, the stored record and the run's step together.
TEST_F(LocalFileToolsTest, AnApprovedWriteIsPreviewedRecordedAndReported)
{
    approvals.answers = {QStringLiteral("yes"), QStringLiteral("yes")};
    const QString result = invoke(QStringLiteral("write_text_file"), write(QStringLiteral("a.txt"), QStringLiteral("one\n")), Access::ask);
    EXPECT_EQ(readFile(path(QStringLiteral("a.txt"))), QByteArray("one\n"));
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards[0].action, QStringLiteral("新建文本文件"));

    std::optional<ChatOperation> op = operation();
    ASSERT_TRUE(op && op->codePreview);
    EXPECT_EQ(op->state, ChatOperation::State::applied);
    EXPECT_EQ(op->codePreview->createdNewFile, true);
    // The content "one\n" against a file that did not exist counts as one added line.
    EXPECT_EQ(op->codePreview->addedLines, 1);
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records()[0].runID, runID);
    EXPECT_EQ(records()[0].conversation, conversation);
    EXPECT_EQ(records()[0].url, StoredUrl::fromLocalPath(path(QStringLiteral("a.txt"))));
    // The step kept in the run is the first line of the text returned to the model, so the two
    // have to change together.
    EXPECT_EQ(run().steps.last(), result.section(u'\n', 0, 0));
    EXPECT_EQ(run().status, runstatus::running);

    // A second write of the file compares with its state before the run and is recorded once.
    invoke(QStringLiteral("write_text_file"), write(QStringLiteral("a.txt"), QStringLiteral("one\ntwo\n"), true), Access::ask);
    op = operation();
    ASSERT_TRUE(op && op->codePreview);
    EXPECT_EQ(op->codePreview->createdNewFile, true);
    // Two added lines, not one: the baseline is the missing file from before the run, so "one"
    // counts again beside "two". That is also why the preview still says a new file was created.
    EXPECT_EQ(op->codePreview->addedLines, 2);
    EXPECT_EQ(op->codePreview->isFileSnapshot, true);
    EXPECT_EQ(records().size(), 1);
}

// A second write of a file the conversation wrote itself, outside the
// working folder: its existence is no secret, so the write is refused at
// once, without a card promising a new file; a file of anyone else still
// gets the card first.
TEST_F(LocalFileToolsTest, ARewriteOfTheConversationsOwnFileIsRefusedBeforeAnyCard)
{
    // Each mode writes under its own name; otherwise the scoped pass would find the file the ask
    // pass had left.
    for (const Access mode : {Access::ask, Access::scoped}) {
        SCOPED_TRACE(mode == Access::ask ? "ask" : "scoped");
        const QString name = mode == Access::ask ? QStringLiteral("ask.md") : QStringLiteral("scoped.md");
        // Cards pile up in the fixture, so they are cleared before each step whose cards are
        // counted.
        approvals.cards.clear();
        approvals.answers = {QStringLiteral("yes")};
        invoke(QStringLiteral("write_text_file"), write(name, QStringLiteral("one\n")), mode);
        ASSERT_EQ(approvals.cards.size(), 1);
        EXPECT_EQ(approvals.cards[0].action, QStringLiteral("新建文本文件"));

        approvals.cards.clear();
        // The refusal raises no card, so this yes serves the replacing write further down.
        approvals.answers = {QStringLiteral("yes")};
        const QString refused = thrownMessage(
            [&] { invoke(QStringLiteral("write_text_file"), write(name, QStringLiteral("two\n")), mode); });
        // The message names the full path and tells the model that replace_existing=true may
        // follow only when the user asked for the replacement.
        EXPECT_EQ(refused, QStringLiteral("同名文件已存在：") + path(name)
                               + QStringLiteral("。替换现有文本需要用户在任务中提出，随后传 replace_existing=true。"));
        EXPECT_TRUE(approvals.cards.isEmpty());
        EXPECT_EQ(readFile(path(name)), QByteArray("one\n"));

        // With the replace flag the card names the replacement.
        invoke(QStringLiteral("write_text_file"), write(name, QStringLiteral("two\n"), true), mode);
        ASSERT_EQ(approvals.cards.size(), 1);
        EXPECT_EQ(approvals.cards[0].action, QStringLiteral("写入文本（允许替换已有内容）"));
        EXPECT_EQ(readFile(path(name)), QByteArray("two\n"));
    }

    // This file is put on disk by the test's helper and not by a tool, so the conversation has no
    // record of it. The card still speaks of a new file, and the answer comes before the call says
    // anything about the file being there.
    writeFile(path(QStringLiteral("theirs.md")), "theirs\n");
    approvals.cards.clear();
    approvals.answers = {QStringLiteral("no")};
    EXPECT_EQ(thrownMessage([&] {
                  invoke(QStringLiteral("write_text_file"), write(QStringLiteral("theirs.md"), QStringLiteral("x")), Access::ask);
              }),
              QStringLiteral("你已拒绝「新建文本文件」，任务已停止。"));
}

// A no surfaces as an exception out of invoke, and it has to leave four things untouched: the
// disk, the history's records, the applied state and the turn's grants.
TEST_F(LocalFileToolsTest, ADeclinedWriteWritesAndRecordsNothing)
{
    approvals.answers = {QStringLiteral("no")};
    EXPECT_EQ(thrownMessage([&] {
                  invoke(QStringLiteral("write_text_file"), write(QStringLiteral("a.txt"), QStringLiteral("x")), Access::ask);
              }),
              QStringLiteral("你已拒绝「新建文本文件」，任务已停止。"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("a.txt"))));
    EXPECT_TRUE(records().isEmpty());
    // The operation still exists after a refusal, so it is the state that tells a declined write
    // from a finished one.
    EXPECT_NE(operation()->state, ChatOperation::State::applied);
    EXPECT_TRUE(turn.grants.files.isEmpty());
}

// A remembered approval is bound to the action and its paths. Reading a.txt twice costs one card,
// reading b.txt brings the count to two, and a.txt in a fresh turn makes it three.
TEST_F(LocalFileToolsTest, AskModeRemembersTheSameActionAndPathsForTheTurn)
{
    writeFile(path(QStringLiteral("a.txt")), "alpha\n");
    writeFile(path(QStringLiteral("b.txt")), "beta\n");
    approvals.answers = {QStringLiteral("yes"), QStringLiteral("yes")};
    EXPECT_TRUE(invoke(QStringLiteral("read_text_file"), read(QStringLiteral("a.txt")), Access::ask).contains(u"alpha"));
    EXPECT_TRUE(invoke(QStringLiteral("read_text_file"), read(QStringLiteral("a.txt")), Access::ask).contains(u"alpha"));
    EXPECT_EQ(approvals.cards.size(), 1);
    EXPECT_TRUE(invoke(QStringLiteral("read_text_file"), read(QStringLiteral("b.txt")), Access::ask).contains(u"beta"));
    EXPECT_EQ(approvals.cards.size(), 2);

    // A new turn asks again.
    turn = ToolTurn{};
    // Replacing the turn has dropped its grants, so the no given here really is consulted; with
    // the old grant still in place the read would succeed without a card.
    approvals.answers = {QStringLiteral("no")};
    EXPECT_THROW(invoke(QStringLiteral("read_text_file"), read(QStringLiteral("a.txt")), Access::ask), ApprovalDeclined);
    EXPECT_EQ(approvals.cards.size(), 3);
}

// Remembering is limited to certain tools in the ask mode. Creating a directory in that mode and
// reading an outside file in the scoped mode both ask on each call, even when the answer is
// "always".
TEST_F(LocalFileToolsTest, OtherToolsAndOtherModesAreNeverRemembered)
{
    approvals.answers = {QStringLiteral("always")};
    // The second call names a directory that the first has already made; it still asks and does
    // not fail.
    for (int i = 0; i < 2; ++i)
        invoke(QStringLiteral("create_directory"), read(QStringLiteral("made")), Access::ask);
    EXPECT_EQ(approvals.cards.size(), 2);
    EXPECT_TRUE(turn.grants.files.isEmpty());

    // The outside folder's name begins with the working folder's whole path, as in "/x/work" and
    // "/x/work-outside". A check that compared bare text prefixes would take it for a path inside.
    writeFile(folder + QStringLiteral("-outside/c.txt"), "gamma\n");
    const QJsonObject outside{{QStringLiteral("path"), folder + QStringLiteral("-outside/c.txt")}};
    for (int i = 0; i < 2; ++i)
        invoke(QStringLiteral("read_text_file"), outside, Access::scoped);
    // Two cards from the directory calls plus two from these reads; the list is not cleared in
    // between.
    EXPECT_EQ(approvals.cards.size(), 4);
    EXPECT_TRUE(turn.grants.files.isEmpty());
}

// The write itself goes through and is recorded like others; only the preview is withheld, so that
// the content of such a file does not end up in the operation.
TEST_F(LocalFileToolsTest, ACredentialPathIsRecordedButNeverPreviewed)
{
    // The expected file is stated apart from the arguments because the rows name it under
    // different keys, file_path in one and path in the other.
    struct Row {
        const char* name;
        QJsonObject arguments;
        QString file;
    };
    const Row rows[] = {
        {"file_path names an environment file", {{QStringLiteral("file_path"), path(QStringLiteral(".env"))}, {QStringLiteral("content"), QStringLiteral("KEY=1")}}, path(QStringLiteral(".env"))},
        {"a file under .git", {{QStringLiteral("path"), path(QStringLiteral(".git/notes.txt"))}, {QStringLiteral("content"), QStringLiteral("x")}}, path(QStringLiteral(".git/notes.txt"))},
    };
    QDir().mkpath(path(QStringLiteral(".git")));
    for (const Row& row : rows) {
        invoke(QStringLiteral("write_text_file"), row.arguments, Access::full);
        const std::optional<ChatOperation> op = operation();
        EXPECT_FALSE(op->codePreview.has_value()) << row.name;
        EXPECT_EQ(op->state, ChatOperation::State::applied) << row.name;
        // Both rows look at the first record although the second row runs with two of them stored,
        // so this also relies on new records going to the front.
        EXPECT_EQ(records().first().url, StoredUrl::fromLocalPath(row.file)) << row.name;
    }
}

// Two records point at the same file, one of this run and one of an earlier run. A copy must
// change neither; a move must rewrite this run's record and leave the earlier one as it was.
TEST_F(LocalFileToolsTest, AMoveCarriesTheRunsRecordsAlongAndACopyNone)
{
    invoke(QStringLiteral("write_text_file"), write(QStringLiteral("site/css/a.css"), QStringLiteral("a{}")), Access::full);
    // Same conversation and same address as the run's own record; only the run id differs, so that
    // alone decides whether the move touches it.
    OutputFile earlier;
    earlier.id = QUuid::createUuid();
    earlier.conversation = conversation;
    earlier.runID = QUuid::createUuid();
    earlier.url = StoredUrl::fromLocalPath(path(QStringLiteral("site/css/a.css")));
    // Appending puts the earlier record behind the one just written, which is why the checks below
    // read index 0 for this run and index 1 for the other.
    workspace->modifyHistory([&](History& history) { history.files.append(earlier); });

    invoke(QStringLiteral("copy_item"), {{QStringLiteral("path"), path(QStringLiteral("site"))}, {QStringLiteral("destination"), path(QStringLiteral("copy"))}}, Access::full);
    EXPECT_EQ(records()[0].url, StoredUrl::fromLocalPath(path(QStringLiteral("site/css/a.css"))));

    invoke(QStringLiteral("move_item"), {{QStringLiteral("path"), path(QStringLiteral("site"))}, {QStringLiteral("destination"), path(QStringLiteral("moved"))}}, Access::full);
    // The folder was moved, not the file, so the record keeps its tail: site/css/a.css becomes
    // moved/css/a.css.
    EXPECT_EQ(records()[0].url, StoredUrl::fromLocalPath(path(QStringLiteral("moved/css/a.css"))));
    EXPECT_EQ(records()[1].url, earlier.url);
}

// The mode decides first: full does not ask, ask does even inside a root, and scoped asks when the
// path lies outside the roots or its name looks like a credential.
TEST_F(LocalFileToolsTest, LocalPreviewsAskByModeScopeAndCredentials)
{
    writeFile(path(QStringLiteral("page.html")), "<p>x</p>");
    writeFile(path(QStringLiteral("secrets.html")), "<p>x</p>");
    writeFile(folder + QStringLiteral("-outside/page.html"), "<p>x</p>");
    // The scoped rows are judged against this list, so the sibling folder ending in "-outside"
    // counts as outside.
    turn.roots = {folder};
    struct Row {
        const char* name;
        QString file;
        Access mode;
        bool asks;
    };
    const Row rows[] = {
        {"scoped inside a root", path(QStringLiteral("page.html")), Access::scoped, false},
        {"scoped credential-like name inside a root", path(QStringLiteral("secrets.html")), Access::scoped, true},
        {"scoped outside the roots", folder + QStringLiteral("-outside/page.html"), Access::scoped, true},
        {"ask inside a root", path(QStringLiteral("page.html")), Access::ask, true},
        {"full anywhere", folder + QStringLiteral("-outside/page.html"), Access::full, false},
    };
    approvals.answers = {QStringLiteral("always")};
    for (const Row& row : rows) {
        // Cards are counted as a difference because the list grows over the rows; the five rows
        // add three in total.
        const qsizetype before = approvals.cards.size();
        // With or without a card, an allowed preview gives back the path it was asked for.
        EXPECT_EQ(preview(row.file, row.mode), std::optional(row.file)) << row.name;
        EXPECT_EQ(approvals.cards.size() - before, row.asks ? 1 : 0) << row.name;
    }
    EXPECT_EQ(approvals.cards.last().action, QStringLiteral("打开本地预览"));
    // A web address is not a local file, so the function returns nothing and leaves the text to
    // its caller.
    EXPECT_EQ(preview(QStringLiteral("https://example.com/"), Access::ask), std::nullopt);

    // A page already granted in this turn is not asked for again.
    const qsizetype before = approvals.cards.size();
    // The grant is inserted by hand, in the form of a file URL, so this check does not depend on
    // what the answers above left in the turn.
    turn.grants.pages.insert(QUrl::fromLocalFile(path(QStringLiteral("page.html"))));
    preview(path(QStringLiteral("page.html")), Access::ask);
    EXPECT_EQ(approvals.cards.size(), before);
}

// An approval holds for the file the path led to when the card was raised. If the path leads
// elsewhere once the answer is in, the preview fails even though the user said yes.
TEST_F(LocalFileToolsTest, APreviewWhosePathChangesDuringTheCardFails)
{
    writeFile(path(QStringLiteral("page.html")), "<p>x</p>");
    writeFile(path(QStringLiteral("other.html")), "<p>y</p>");
    approvals.answers = {QStringLiteral("yes")};
    // The hook runs while the card is pending. The page is removed first because link does not
    // overwrite, then the same path becomes a symbolic link to the other page: its text is
    // unchanged, only its target differs.
    approvals.onCard = [&] {
        QFile::remove(path(QStringLiteral("page.html")));
        QFile::link(path(QStringLiteral("other.html")), path(QStringLiteral("page.html")));
    };
    EXPECT_EQ(thrownMessage([&] { preview(path(QStringLiteral("page.html")), Access::ask); }),
              QStringLiteral("预览路径已变化。"));
}

}  // namespace
