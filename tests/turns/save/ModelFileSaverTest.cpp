/*
 * Exercises saving model output to disk, from judging a file name to the file, receipt and records
 * that result. The name tests call the rule functions directly, while nearly all the others go
 * through the fixture's save() and then compare the returned path or error with what is on disk.
 * Fixture state such as folder, downloads, approvals, panel and context is shared between the test
 * body and the saver. Existing files, links, card answers and cancellation therefore have to be
 * set up before save() runs, because they decide its outcome.
 */
#include "SaveTestSupport.h"

#include "trace/ChatOperation.h"
#include "turns/save/OutputFileName.h"

#include <QDir>
#include <QFile>

using namespace savetest;

namespace {

// The full refusal for text output, compared character by character, so adding or reordering an
// extension in the rules means changing this string too. InvalidNameChangesNothing expects the
// same text from a real save.
const QString textRefusal = QStringLiteral(
    "请选择合法的文件名（txt、md、html、htm、svg、js、mjs、ts、py、sh、zsh、rb、swift、csv、json、yaml、yml、xml、sql、css）。");

struct NameRow {
    const char* label;
    QString name;
    // Validity depends on the kind as well as the name: sheet.xlsx is refused as text, while
    // sheet.XLSX passes as a workbook.
    OutputContent::Kind kind;
    bool valid;
    // GoogleTest finds this friend by argument lookup and prints the name in failures instead of
    // dumping the row's raw bytes.
    friend void PrintTo(const NameRow& row, std::ostream* out) { *out << row.name.toStdString(); }
};

class FileNameTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(FileNameTest, FollowsTheNameRules)
{
    EXPECT_EQ(outputfilename::isValid(GetParam().name, GetParam().kind), GetParam().valid) << GetParam().label;
}

// The length limit counts UTF-8 bytes of the whole name, extension included: 176 + 4 = 180 passes
// and 177 + 4 = 181 fails. Sixty Han characters take 3 bytes each, so with .md they make 183 bytes
// and fail although the name has only 63 characters. A surrogate passes only as part of a pair,
// since a lone one has no valid UTF-8 form.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameTest,
    ::testing::Values(
        NameRow{"upper_case_extension", QStringLiteral("report.HTML"), OutputContent::Kind::text, true},
        NameRow{"exactly_180_bytes", QString(176, u'a') + QStringLiteral(".txt"), OutputContent::Kind::text, true},
        NameRow{"181_bytes", QString(177, u'a') + QStringLiteral(".txt"), OutputContent::Kind::text, false},
        NameRow{"sixty_han_characters_and_md", QString(60, QChar(0x62A5)) + QStringLiteral(".md"),
                OutputContent::Kind::text, false},
        NameRow{"leading_dot", QStringLiteral(".env.txt"), OutputContent::Kind::text, false},
        NameRow{"slash", QStringLiteral("a/b.txt"), OutputContent::Kind::text, false},
        NameRow{"backslash", QStringLiteral("a\\b.txt"), OutputContent::Kind::text, false},
        NameRow{"tab", QStringLiteral("a\tb.txt"), OutputContent::Kind::text, false},
        NameRow{"format_character", QStringLiteral("a") + QChar(0x200B) + QStringLiteral("b.txt"),
                OutputContent::Kind::text, false},
        NameRow{"lone_byte_surrogate", QStringLiteral("a") + QChar(0xDCFF) + QStringLiteral(".txt"), OutputContent::Kind::text, false},
        NameRow{"lone_high_surrogate", QStringLiteral("a") + QChar(0xD800) + QStringLiteral(".txt"), OutputContent::Kind::text, false},
        NameRow{"surrogate_pair", QStringLiteral("a\U0001F600.txt"), OutputContent::Kind::text, true},
        NameRow{"workbook_name_for_text", QStringLiteral("sheet.xlsx"), OutputContent::Kind::text, false},
        NameRow{"no_extension", QStringLiteral("README"), OutputContent::Kind::text, false},
        NameRow{"workbook", QStringLiteral("sheet.XLSX"), OutputContent::Kind::workbook, true},
        NameRow{"text_name_for_document", QStringLiteral("doc.md"), OutputContent::Kind::document, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FileNameRefusal, ListsTheKindsExtensionsInOrder)
{
    EXPECT_EQ(outputfilename::refusal(OutputContent::Kind::text), textRefusal);
    EXPECT_EQ(outputfilename::refusal(OutputContent::Kind::workbook), QStringLiteral("请选择合法的文件名（xlsx）。"));
    // Numbering goes between stem and extension and also lowercases the extension, which is why
    // later rows expect report-2.html from report.HTML.
    EXPECT_EQ(outputfilename::numbered(QStringLiteral("report.HTML"), 2), QStringLiteral("report-2.html"));
}

// Where a file goes and which card it asks, by mode, folder and what is there.
struct PlaceRow {
    const char* label;
    Access mode;
    bool inFolder;    // the turn has the working folder
    QString name;
    bool existing;    // a file of that name is already there
    // Asks for a free name instead of replacing: with page.html present, the save goes to
    // page-2.html.
    bool uniqueName;
    // Titles of the approval cards expected, in order; an empty list means the save must go
    // through without asking.
    QStringList cards;
    QString writtenName;
    bool replaced;
    friend void PrintTo(const PlaceRow& row, std::ostream* out) { *out << row.name.toStdString(); }
};

// Takes the parameter through WithParamInterface because SaveFixture already brings the GoogleTest
// base class; TestWithParam would add a second one.
class SavePlaceTest : public SaveFixture, public ::testing::WithParamInterface<PlaceRow> {};

TEST_P(SavePlaceTest, WritesWhereTheModeSaysAfterTheRightCards)
{
    const PlaceRow& row = GetParam();
    // Left empty when the turn has no working folder. In the full access row, that sends the file
    // to Downloads.
    std::optional<QString> directory;
    if (row.inFolder)
        directory = folder;
    const QString base = row.inFolder ? folder : downloads;
    // The old file has to exist before the save, since its presence decides between the create
    // card, the replace card and a numbered name.
    if (row.existing)
        writeFile(base + u'/' + row.name, "old\n");

    const SavedOutput saved = save(row.name, QStringLiteral("new\n"), directory, row.mode, row.uniqueName);

    EXPECT_EQ(approvals.actions(), row.cards);
    EXPECT_EQ(saved.path, base + u'/' + row.writtenName);
    EXPECT_EQ(saved.replaced, row.replaced);
    EXPECT_EQ(readFile(saved.path), "new\n");
    // When the name was taken but nothing was replaced, the new text went to another name and the
    // earlier file must still hold its old content.
    if (row.existing && !row.replaced) {
        EXPECT_EQ(readFile(base + u'/' + row.name), "old\n");
    }
    // The receipt's verb follows the replaced flag, not whether the requested name was taken: a
    // save diverted to page-2.html counts as newly created.
    const QString verb = row.replaced ? QStringLiteral("已保存文件 ") : QStringLiteral("已新建文件 ");
    EXPECT_EQ(saved.receipt(), verb + row.writtenName + QStringLiteral("\n位置：") + saved.path);
    EXPECT_EQ(run().steps.last(), QStringLiteral("已保存 ") + row.writtenName);
    EXPECT_EQ(run().status, QStringLiteral("运行中"));
    // No row saves a name with a leading dot, so such an entry would be something the save left
    // behind next to the result.
    for (const QString& entry : entries(base))
        EXPECT_FALSE(entry.startsWith(u'.')) << entry.toStdString();
}

// Card titles as approvals.actions() reports them. DeclinedCardWritesNothing also builds its
// expected error from createCard.
const QString replaceCard = QStringLiteral("替换文件");
const QString createCard = QStringLiteral("新建文件");

// In the working folder, ask mode shows a card for both new and existing files, scoped mode only
// before a replacement, and full mode for neither. A unique name replaces nothing, so scoped mode
// stays silent and ask mode shows the create card. Downloads picks a free name even with
// uniqueName false: report.HTML is taken, so the file becomes report-2.html.
INSTANTIATE_TEST_SUITE_P(
    Modes, SavePlaceTest,
    ::testing::Values(
        PlaceRow{"ask_new", Access::ask, true, QStringLiteral("a.txt"), false, false, {createCard},
                 QStringLiteral("a.txt"), false},
        PlaceRow{"ask_existing", Access::ask, true, QStringLiteral("a.txt"), true, false, {replaceCard},
                 QStringLiteral("a.txt"), true},
        PlaceRow{"scoped_new", Access::scoped, true, QStringLiteral("a.txt"), false, false, {},
                 QStringLiteral("a.txt"), false},
        PlaceRow{"scoped_existing", Access::scoped, true, QStringLiteral("a.txt"), true, false, {replaceCard},
                 QStringLiteral("a.txt"), true},
        PlaceRow{"full_existing", Access::full, true, QStringLiteral("a.txt"), true, false, {},
                 QStringLiteral("a.txt"), true},
        PlaceRow{"unique_scoped", Access::scoped, true, QStringLiteral("page.html"), true, true, {},
                 QStringLiteral("page-2.html"), false},
        PlaceRow{"unique_ask", Access::ask, true, QStringLiteral("page.html"), true, true, {createCard},
                 QStringLiteral("page-2.html"), false},
        PlaceRow{"full_downloads_taken_upper_case", Access::full, false, QStringLiteral("report.HTML"), true, false,
                 {}, QStringLiteral("report-2.html"), false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SaveFixture, AskCardNamesTheRequestedPathOfAUniqueName)
{
    writeFile(folder + QStringLiteral("/page.html"), "old");
    save(QStringLiteral("page.html"), QStringLiteral("x"), folder, Access::ask, true);
    // The card shows page.html although this combination writes page-2.html, as the unique_ask row
    // shows, so the target on a card is the request and not necessarily the final path.
    EXPECT_EQ(approvals.targets(), QStringList{folder + QStringLiteral("/page.html")});
}

TEST_F(SaveFixture, DownloadsNeverLosesAFile)
{
    QStringList names;
    // Each save writes its own number, so finding 1 in a.txt and 3 in a-3.txt proves that later
    // saves did not touch earlier files.
    for (int i = 1; i <= 3; ++i)
        names.append(QFileInfo(save(QStringLiteral("a.txt"), QString::number(i), std::nullopt, Access::full).path).fileName());
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("a-2.txt"), QStringLiteral("a-3.txt")}));
    EXPECT_EQ(readFile(downloads + QStringLiteral("/a.txt")), "1");
    EXPECT_EQ(readFile(downloads + QStringLiteral("/a-3.txt")), "3");
}

TEST_F(SaveFixture, ScopedPageGoesToTheArtifactFolderWithoutAsking)
{
    // Without a folder, scoped mode puts this .html page in the artifact folder. The panel tests
    // save notes.md with the same mode and no folder, and there the user is asked for a place.
    const SavedOutput saved = save(QStringLiteral("index.html"), QStringLiteral("<p>"), std::nullopt, Access::scoped);
    EXPECT_EQ(saved.path, artifactFolder() + QStringLiteral("/index.html"));
    EXPECT_TRUE(approvals.actions().isEmpty());
    // The saved path must also be registered with the host under this conversation, and be the
    // only one there.
    EXPECT_EQ(host->scopedArtifacts(conversation), QSet<QString>{saved.path});
}

TEST_F(SaveFixture, LinkedArtifactFolderIsRefused)
{
    const QString elsewhere = root + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    // Creates only the parent. The artifact folder itself must not exist yet, or the link could
    // not be made in its place.
    QDir().mkpath(QFileInfo(artifactFolder()).absolutePath());
    ASSERT_TRUE(QFile::link(elsewhere, artifactFolder()));
    const QString message = thrownMessage([&] { save(QStringLiteral("index.html"), QStringLiteral("x"), std::nullopt, Access::scoped); });
    EXPECT_EQ(message, QStringLiteral("作品目录不可使用符号链接。"));
    // An empty link target shows that the refusal came before anything was written through the
    // link.
    EXPECT_TRUE(entries(elsewhere).isEmpty());
}

// A link where the file would go: replaced in place it is refused, and in a
// fresh location it only moves the save to the next name; the link and what
// it points to stay as they were.
TEST_F(SaveFixture, LinkedTargetIsNeverWrittenThrough)
{
    const QString outside = root + QStringLiteral("/outside.txt");
    writeFile(outside, "keep");
    const QString link = folder + QStringLiteral("/a.txt");
    ASSERT_TRUE(QFile::link(outside, link));

    // Full access asks no card, so this refusal comes from the check on the target and not from an
    // approval.
    const QString message = thrownMessage([&] { save(QStringLiteral("a.txt"), QStringLiteral("x"), folder, Access::full); });
    EXPECT_EQ(message, QStringLiteral("写入失败：只能替换普通文件。\n") + link);
    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // A refused save must not appear in the output history.
    EXPECT_EQ(outputRecords(), 0);

    // With uniqueName set, the link merely occupies a.txt, so the search moves on to a-2.txt.
    const SavedOutput fresh = save(QStringLiteral("a.txt"), QStringLiteral("x"), folder, Access::full, true);
    EXPECT_EQ(fresh.path, folder + QStringLiteral("/a-2.txt"));
    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(SaveFixture, DanglingLinkCountsAsTaken)
{
    const QString link = folder + QStringLiteral("/a.txt");
    // The link's target does not exist, so a check that follows links, as QFileInfo::exists does,
    // would report a.txt as free. The link itself has to be seen.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/missing.txt"), link));
    const QString message = thrownMessage([&] { save(QStringLiteral("a.txt"), QStringLiteral("x"), folder, Access::full); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("写入失败："))) << message.toStdString();
    // Writing through the link would have created this file.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/missing.txt")));
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("a.txt")});
}

TEST_F(SaveFixture, FolderInPlaceOfTheTargetIsRefused)
{
    QDir().mkpath(folder + QStringLiteral("/a.txt"));
    const QString message = thrownMessage([&] { save(QStringLiteral("a.txt"), QStringLiteral("x"), folder, Access::full); });
    EXPECT_EQ(message, QStringLiteral("写入失败：只能替换普通文件。\n") + folder + QStringLiteral("/a.txt"));
}

TEST_F(SaveFixture, UnreadableEarlierTextKeepsTheFile)
{
    // One byte more than 1 MiB (1,048,576 + 1). Replacing a file involves its earlier text, so an
    // old file this large makes the save fail even though the new content is a single character.
    const QByteArray big(1048577, 'a');
    writeFile(folder + QStringLiteral("/big.txt"), big);
    const QString message = thrownMessage([&] { save(QStringLiteral("big.txt"), QStringLiteral("x"), folder, Access::full); });
    // Only the prefix and the path on the last line are fixed here; the reason between them may be
    // reworded without breaking the test.
    EXPECT_TRUE(message.startsWith(QStringLiteral("写入失败：")));
    EXPECT_TRUE(message.endsWith(u'\n' + folder + QStringLiteral("/big.txt")));
    EXPECT_EQ(readFile(folder + QStringLiteral("/big.txt")), big);
    // The folder must hold nothing but the original, so the failed save may not leave a partial
    // file behind.
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("big.txt")});
    EXPECT_EQ(outputRecords(), 0);
}

TEST_F(SaveFixture, InvalidNameChangesNothing)
{
    // Ask mode is used on purpose: if the name were checked after the approval, a card would show
    // up in the list below.
    const QString message = thrownMessage([&] { save(QStringLiteral("a.exe"), QStringLiteral("x"), folder, Access::ask); });
    EXPECT_EQ(message, textRefusal);
    EXPECT_TRUE(approvals.actions().isEmpty());
    EXPECT_TRUE(entries(folder).isEmpty());
}

TEST_F(SaveFixture, DeclinedCardWritesNothing)
{
    // Queued before the save, because the card is answered while save() is still running.
    approvals.answers = {QStringLiteral("no")};
    const QString message = thrownMessage([&] { save(QStringLiteral("a.txt"), QStringLiteral("x"), folder, Access::ask); });
    EXPECT_EQ(message, ApprovalDeclined(createCard).message());
    EXPECT_TRUE(entries(folder).isEmpty());
}

TEST_F(SaveFixture, StoppedRunWritesNothing)
{
    // Cancelled before the save starts. Full access rules out a card, so the Cancelled exception
    // can only come from the save noticing the stopped run.
    context.cancellation.cancel();
    EXPECT_THROW(save(QStringLiteral("a.txt"), QStringLiteral("x"), folder, Access::full), Cancelled);
    EXPECT_TRUE(entries(folder).isEmpty());
}

// The panel: asked first, the chosen file never overwritten, the extension kept.
struct PanelRow {
    const char* label;
    std::optional<QString> chosen;  // relative to the home; none = cancelled
    bool chosenExists;
    QString outcome;  // the written name, or the error
    // Prints the label because chosen is empty in the cancelled row and cannot serve as a name.
    friend void PrintTo(const PanelRow& row, std::ostream* out) { *out << row.label; }
};

class SavePanelTest : public SaveFixture, public ::testing::WithParamInterface<PanelRow> {};

TEST_P(SavePanelTest, AsksThenSavesWhereTheUserChose)
{
    const PanelRow& row = GetParam();
    if (row.chosen) {
        // Set only when the row has a choice; otherwise the panel keeps its initial answer, which
        // stands for a cancelled dialog.
        panel.answer = root + u'/' + *row.chosen;
        if (row.chosenExists)
            writeFile(*panel.answer, "old");
    }
    QString outcome;
    // Success and failure end up in one string, so a row can expect either a file name or an error
    // text. Other exception types are not caught and fail the test.
    try {
        outcome = QFileInfo(save(QStringLiteral("notes.md"), QStringLiteral("new"), std::nullopt, Access::scoped).path)
                      .fileName();
    } catch (const UserFacingError& error) {
        outcome = error.message();
    }
    EXPECT_EQ(outcome, row.outcome);
    // These hold for each row, the cancelled one included: one card, then one panel opened with
    // the requested name as its suggestion.
    EXPECT_EQ(approvals.actions(), QStringList{QStringLiteral("选择保存位置")});
    EXPECT_EQ(approvals.targets(), QStringList{QStringLiteral("notes.md")});
    EXPECT_EQ(panel.suggested, QStringList{QStringLiteral("notes.md")});
    if (row.chosenExists) {
        EXPECT_EQ(readFile(*panel.answer), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, SavePanelTest,
    ::testing::Values(PanelRow{"new_file", QStringLiteral("picked.md"), false, QStringLiteral("picked.md")},
                      PanelRow{"existing_file", QStringLiteral("picked.MD"), true, QStringLiteral("picked-2.md")},
                      PanelRow{"other_extension", QStringLiteral("picked.txt"), false,
                               QStringLiteral("请保留 .md 后缀。")},
                      PanelRow{"cancelled", std::nullopt, false, QStringLiteral("未选择保存位置。")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SaveFixture, WithoutAPanelTheSaveEndsAsCancelled)
{
    // Built directly with empty services, because the fixture's saver has a panel. The save must
    // then end with the same message as a cancelled choice.
    ModelFileSaver bare(*host, {});
    const QString message = thrownMessage([&] {
        async::runBlocking(bare.save(context, QStringLiteral("a.txt"), OutputContent::makeText(QStringLiteral("x")),
                                     std::nullopt, Access::ask, conversation, false));
    });
    EXPECT_EQ(message, QStringLiteral("未选择保存位置。"));
}

TEST_F(SaveFixture, OneRecordPerFileAndRun)
{
    save(QStringLiteral("a.txt"), QStringLiteral("1"), folder, Access::full);
    save(QStringLiteral("a.txt"), QStringLiteral("2"), folder, Access::full);
    // The second save replaces the file within the same run and must not add a second record for
    // it.
    EXPECT_EQ(outputRecords(), 1);
    const OutputFile first = workspace->history().files.first();
    EXPECT_EQ(first.runID, runID);
    EXPECT_EQ(first.conversation, conversation);
    EXPECT_EQ(first.url.localPath(), folder + QStringLiteral("/a.txt"));
    // At this point the record is tied to a run and a conversation, but not yet to a message.
    EXPECT_FALSE(first.messageID.has_value());

    nextRun();
    save(QStringLiteral("a.txt"), QStringLiteral("3"), folder, Access::full);
    EXPECT_EQ(outputRecords(), 2);
    // The same path gets its own record in a new run, and the newest record comes first in the
    // list.
    EXPECT_EQ(workspace->history().files.first().runID, runID);
}

TEST_F(SaveFixture, PreviewComparesWithTheFileBeforeTheFirstWrite)
{
    writeFile(folder + QStringLiteral("/a.txt"), "one\n");
    ChatOperation operation = ChatOperation::tool(QStringLiteral("save_text"), QJsonObject{});
    operation.codePreview = OperationCodePreview{};
    // The operation is reset before each save, so the second one cannot take the old text from the
    // first preview. By then the disk holds two, yet the expected old text is still one, the
    // content before the run's first write.
    for (const QString& text : {QStringLiteral("two\n"), QStringLiteral("three\n")}) {
        workspace->sessions().of(context).setRunOperation(operation);
        save(QStringLiteral("a.txt"), text, folder, Access::full);
    }
    const std::optional<ChatOperation> last = workspace->sessions().of(context).runOperation();
    ASSERT_TRUE(last && last->codePreview);
    EXPECT_EQ(last->state, ChatOperation::State::applied);
    EXPECT_EQ(last->codePreview->oldText, QStringLiteral("one\n"));
    EXPECT_EQ(last->codePreview->content, QStringLiteral("three\n"));
    EXPECT_EQ(last->codePreview->createdNewFile, false);
}

TEST_F(SaveFixture, CredentialPathLosesItsPreview)
{
    ChatOperation operation = ChatOperation::tool(QStringLiteral("save_text"), QJsonObject{});
    // Starts with a preview present, so its absence after the save means that the save removed it.
    operation.codePreview = OperationCodePreview{};
    workspace->sessions().of(context).setRunOperation(operation);
    const QString secrets = folder + QStringLiteral("/.ssh");
    QDir().mkpath(secrets);
    save(QStringLiteral("notes.txt"), QStringLiteral("k"), secrets, Access::full);
    const std::optional<ChatOperation> after = workspace->sessions().of(context).runOperation();
    ASSERT_TRUE(after.has_value());
    // Text saved under .ssh must not be kept in the operation's preview. The save itself still
    // succeeds and the operation is marked applied.
    EXPECT_FALSE(after->codePreview.has_value());
    EXPECT_EQ(after->state, ChatOperation::State::applied);
}

}  // namespace
