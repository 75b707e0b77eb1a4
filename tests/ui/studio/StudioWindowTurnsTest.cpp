/*
 * Plays whole turns in the app's window and checks what the user sees against what was stored and
 * written to disk. Each test scripts the model replies first, then sends a prompt or clicks a
 * button, and then polls, because turns, reviews and adoption finish asynchronously. The replies
 * are used up in the order they were queued, so that order is the script of the turn. Cards and
 * panels may be rebuilt when the window redraws, so tests look them up again through the reply's
 * row. The cases cover the changed-files link, harmony, dual drafts, and cross reviews with their
 * cancel and fix buttons.
 */
#include "StudioWindowFixture.h"

#include "store/ComposerContext.h"
#include "studio/StudioReviews.h"
#include "ui/composer/ContextStrip.h"
#include "ui/live/TurnChangedFilesCard.h"
#include "ui/studio/StudioDualDraftCard.h"
#include "ui/studio/StudioHarmonyHeader.h"
#include "ui/studio/StudioReviewButton.h"
#include "ui/studio/StudioReviewPanel.h"
#include "ui/window/RightPane.h"

#include <QLabel>
#include <QPushButton>

#include <ostream>

namespace {

using namespace studiotest;
using Mode = StudioCollaborationMode;

// Each request a server got, by method, path and client, for a failure's message.
std::string requestsOf(const FakeModelServer& server)
{
    std::string list;
    for (const RecordedRequest& request : server.requests())
        list += (request.method + ' ' + request.path + " (" + request.header("user-agent") + ")\n").toStdString();
    return list;
}

// The words of a label made of a symbol and a text.
QString labelText(const QWidget* label)
{
    // A null label gives an empty string, so a comparison fails with a readable message and does
    // not crash. Only child labels are read: a symbol followed by "逻辑严密通过" gives just "逻辑严密通过".
    QStringList words;
    if (label)
        for (const QLabel* part : label->findChildren<QLabel*>())
            if (!part->objectName().startsWith(QStringLiteral("symbol:")) && !part->text().isEmpty())
                words.append(part->text());
    return words.join(u' ');
}

// Adds the steps that several turn tests share: seeding a project file, running a simple coding
// turn, and finding the changed-files card and its review panel in the current reply row.
class StudioWindowTurns : public StudioWindow {
protected:
    void put(const QString& relative, const QByteArray& content) const
    {
        const QString path = project + u'/' + relative;
        // QFile does not create missing folders, so for "src/app.py" the src folder has to be made
        // first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // A single-model turn that writes calc.py; its run id.
    QUuid codingTurn()
    {
        // Two replies make one turn: the first asks for the write, and after the tool's result
        // goes back, the second ends the turn with text. The script prints 1 although the prompt
        // asks for 2, which gives a later review something to find. If no run was recorded, the
        // returned id is null.
        chooseMode(Mode::single);
        creatorServer.enqueue(modelReply(QString(), {toolCall(QStringLiteral("c1"), QStringLiteral("write_text_file"),
                                                              writeFile(calc(), QStringLiteral("print(1)\n")))}));
        creatorServer.enqueue(modelReply(QStringLiteral("写好了。")));
        send(QStringLiteral("写一个打印 2 的脚本"));
        const ::Run* run = lastRun();
        return run ? run->id : QUuid();
    }

    QString calc() const { return project + QStringLiteral("/calc.py"); }

    // The changed-files card's review panel once it is on show in the given state.
    StudioReviewPanel* shownPanel(StudioReviewPanel::Shows state, int limitMs = 15000) const
    {
        StudioReviewPanel* panel = nullptr;
        // The card is looked up on every poll, because a redraw can replace it and leave an
        // earlier pointer dangling.
        pumpUntil([&] {
            TurnChangedFilesCard* now = changedFilesCard();
            panel = now ? now->reviewPanel() : nullptr;
            return panel && panel->isVisible() && panel->shows() == state;
        }, limitMs);
        // The condition is tested again because the wait may have timed out with a panel that
        // exists but is hidden or in another state; that case has to give null.
        return panel && panel->isVisible() && panel->shows() == state ? panel : nullptr;
    }

    TurnChangedFilesCard* changedFilesCard() const
    {
        // Gives null when the row is absent or has no such card. The pointer is good until the
        // next redraw, so callers ask again after a refresh.
        QWidget* row = replyRow();
        return row ? row->findChild<TurnChangedFilesCard*>() : nullptr;
    }
};

// The changed-files card's link names where the file opens: on the right in
// a wide window, the workbench tab in a window too narrow for both panes.
TEST_F(StudioWindowTurns, TheChangedFilesLinkSaysWhereTheFileOpens)
{
    codingTurn();
    TurnChangedFilesCard* card = changedFilesCard();
    ASSERT_TRUE(card);
    struct Width {
        int width;
        const char* link;
    };
    // Going narrow, wide and narrow again checks that the link follows the width in both
    // directions, and leaves the window narrow for the tab checks below.
    for (const Width& row : {Width{700, "在工作台查看 ›"}, Width{1280, "在右侧查看 ›"}, Width{700, "在工作台查看 ›"}}) {
        SCOPED_TRACE(row.width);
        app->window()->resize(row.width, 900);
        refresh();
        card = changedFilesCard();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->openLink()->text(), QString::fromUtf8(row.link));
    }
    // The chat's tab, where the card is; its link opens the file in the workbench tab it names.
    QWidget* picker = view().findChild<QWidget*>(QStringLiteral("CompactPanePicker"));
    ASSERT_TRUE(picker && picker->isVisible());
    // Gives the text of the checked tab, or an empty string if none is checked.
    const auto checkedTab = [picker] {
        for (QPushButton* tab : picker->findChildren<QPushButton*>())
            if (tab->isChecked())
                return tab->text();
        return QString();
    };
    // Leaves the workbench tab by clicking the others, so the later switch to it can only come
    // from the card's link.
    for (QPushButton* tab : picker->findChildren<QPushButton*>())
        if (tab->text() != QStringLiteral("工作台"))
            tab->click();
    refresh();
    card = changedFilesCard();
    ASSERT_TRUE(card && card->isVisible());
    EXPECT_NE(checkedTab(), QStringLiteral("工作台"));
    EXPECT_EQ(card->openLink()->text(), QStringLiteral("在工作台查看 ›"));
    grab(QStringLiteral("studio-window-changed-files-narrow"));
    card->openLink()->click();
    refresh();
    EXPECT_EQ(checkedTab(), QStringLiteral("工作台"));
    grab(QStringLiteral("studio-window-changed-files-narrow-opened"));
}

// The reviewer finds a fault, the creator repairs it in one round and the
// same reviewer approves: the reply is headed by both models and the outcome.
TEST_F(StudioWindowTurns, SmartHarmonyTurnShowsItsHeaderAndOutcome)
{
    chooseMode(Mode::smartHarmony);
    const QString file = project + QStringLiteral("/calc.py");
    // The creator's queue covers two passes: write print(1), report, then write print(2) after the
    // review, and report again. The reviewer's queue below supplies the ISSUES that starts the
    // repair and the APPROVED that ends it.
    creatorServer.enqueue(modelReply(QString(), {toolCall(QStringLiteral("c1"), QStringLiteral("write_text_file"),
                                                          writeFile(file, QStringLiteral("print(1)\n")))}));
    creatorServer.enqueue(modelReply(QStringLiteral("写好了。")));
    creatorServer.enqueue(modelReply(QString(), {toolCall(QStringLiteral("c2"), QStringLiteral("write_text_file"),
                                                          writeFile(file, QStringLiteral("print(2)\n")))}));
    creatorServer.enqueue(modelReply(QStringLiteral("已修复，现在打印 2。")));
    reviewerServer.enqueue(modelReply(QStringLiteral(
        "[VERDICT: ISSUES]\ncalc.py:1 打印的是 1。\n[FIX_PROMPT: 改为打印 2。]\n[ANCHOR: calc.py:1]")));
    reviewerServer.enqueue(modelReply(QStringLiteral("[VERDICT: APPROVED]\n已改为打印 2。")));

    send(QStringLiteral("写一个打印 2 的脚本"));
    // One request for the first review and one for the check after the repair; a further round
    // would make a third.
    ASSERT_EQ(reviewerServer.requests().size(), 2);
    // The second write replaced the first, so the repair did reach the project.
    EXPECT_EQ(bytes(QStringLiteral("calc.py")), "print(2)\n");
    const ::Run* run = lastRun();
    ASSERT_TRUE(run && run->harmony());

    QWidget* row = replyRow();
    ASSERT_TRUE(row);
    const QList<StudioHarmonyHeader*> headers = row->findChildren<StudioHarmonyHeader*>();
    ASSERT_EQ(headers.size(), 1);  // atop the changed files only
    TurnChangedFilesCard* card = changedFilesCard();
    ASSERT_TRUE(card);
    // With exactly one header in the whole row, finding one inside the card proves that it is this
    // one.
    EXPECT_TRUE(card->findChild<StudioHarmonyHeader*>());
    for (const StudioHarmonyHeader* header : headers) {
        EXPECT_EQ(header->names()->text(), QStringLiteral("主创 DeepSeek chat  ×  把关 qwen-max"));
        // One ISSUES verdict answered by a repair and then APPROVED counts as one round, which is
        // the number in the text.
        EXPECT_EQ(labelText(header->result()), QStringLiteral("已自动返修 1 轮并通过复验"));
        // The tooltip is the first review's summary, which the repair answered.
        EXPECT_EQ(header->result()->toolTip(), QStringLiteral("calc.py:1 打印的是 1。"));
        EXPECT_TRUE(header->isVisible());
    }
    // The harmony review left its verdict: the card offers a new review, not a first one.
    EXPECT_FALSE(card->reviewButton());
    ASSERT_TRUE(card->reviewPanel());
    // The panel shows the last verdict, APPROVED, while the header's tooltip above keeps the
    // summary of the first.
    EXPECT_EQ(card->reviewPanel()->shows(), StudioReviewPanel::Shows::result);
    EXPECT_EQ(labelText(card->reviewPanel()->badge()), QStringLiteral("逻辑严密通过"));
    grab(QStringLiteral("studio-window-harmony"));
}

// Both drafts work in copies; adopting A writes A's files into the project,
// leaves B's out, marks the card and opens the draft in the workbench.
TEST_F(StudioWindowTurns, DualDraftTurnShowsTheCardAndAdoptingAWritesItsFiles)
{
    // Draft A's edit needs this file: it looks for "return 1" and turns it into "return 2".
    put(QStringLiteral("src/app.py"), "def main():\n    return 1\n");
    chooseMode(Mode::dualDraftOnce);
    // The calls name files relative to the project, so the same path can be resolved inside a
    // draft's own copy. Draft A edits one file and adds another; draft B adds a third that A
    // doesn't touch, so the files on disk later tell which draft was adopted.
    creatorServer.enqueue(modelReply(
        QStringLiteral("先改 app"),
        {toolCall(QStringLiteral("a1"), QStringLiteral("edit_text_file"),
                  {{"path", "src/app.py"}, {"old_text", "return 1"}, {"new_text", "return 2"}}),
         toolCall(QStringLiteral("a2"), QStringLiteral("write_text_file"),
                  writeFile(QStringLiteral("docs/usage.md"), QStringLiteral("# 用法\n")))}));
    creatorServer.enqueue(modelReply(QStringLiteral("A：最小改动。")));
    reviewerServer.enqueue(modelReply(QString(), {toolCall(QStringLiteral("b1"), QStringLiteral("write_text_file"),
                                                           writeFile(QStringLiteral("lib/util.py"), QStringLiteral("X = 1\n")))}));
    reviewerServer.enqueue(modelReply(QStringLiteral("B：新模块。")));

    send(QStringLiteral("给 main 加上参数"));
    const ::Run* run = lastRun();
    ASSERT_TRUE(run && run->dualDraft());
    // The id is copied because adoption changes the stored run; later steps look the run up again
    // by it.
    const QUuid runID = run->id;
    // The message after << is evaluated only when the assertion fails, which is when error holds a
    // value, so dereferencing it there is valid.
    ASSERT_FALSE(run->dualDraft()->candidateA.error) << run->dualDraft()->candidateA.error->toStdString();
    ASSERT_FALSE(run->dualDraft()->candidateB.error) << run->dualDraft()->candidateB.error->toStdString();
    // Nothing reached the project yet.
    EXPECT_EQ(bytes(QStringLiteral("src/app.py")), "def main():\n    return 1\n");
    EXPECT_EQ(bytes(QStringLiteral("docs/usage.md")), "<missing>");

    QWidget* row = replyRow();
    ASSERT_TRUE(row);
    StudioDualDraftCard* card = row->findChild<StudioDualDraftCard*>();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    ASSERT_TRUE(card->adoptButton(QStringLiteral("A")));
    EXPECT_EQ(card->adoptButton(QStringLiteral("A"))->text(), QStringLiteral("采纳 A 稿落盘"));
    EXPECT_TRUE(card->adoptButton(QStringLiteral("A"))->isEnabled());
    EXPECT_TRUE(card->adoptButton(QStringLiteral("B"))->isEnabled());
    EXPECT_TRUE(card->fuseButton()->isEnabled());
    grab(QStringLiteral("studio-window-drafts"));

    // Opening a candidate shows its draft in the workbench.
    QTest::mouseClick(card->openButton(QStringLiteral("B")), Qt::LeftButton);
    // The workbench opens asynchronously, so the test waits for both the visible pane and a
    // request that names slot B.
    ASSERT_TRUE(pumpUntil([&] {
        auto* pane = view().findChild<RightPane*>();
        return pane && pane->isVisible() && view().state().studioRequest &&
               view().state().studioRequest->slot == std::optional<QString>(QStringLiteral("B"));
    }));
    EXPECT_EQ(view().state().inspectorRunID, std::optional<QUuid>(runID));

    // Fusing puts both drafts into the composer as context, with the request to fuse them.
    QApplication::setActiveWindow(app->window());
    QTest::mouseClick(card->fuseButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return composer().editor()->hasFocus(); }));
    EXPECT_TRUE(workspace().draft().startsWith(QStringLiteral("请对照两稿的差异与验证结果，融合两家优点")));
    EXPECT_TRUE(workspace().draft().endsWith(QStringLiteral("原始需求：给 main 加上参数")));
    // Collects only this run's draft chips; comparing the list also checks that A comes before B
    // and that neither is attached twice.
    QStringList fused;
    for (const ComposerContextChip& chip : workspace().composer().contextChips())
        if (chip.kind == ComposerContextChip::Kind::draftPatch && chip.run == runID)
            fused.append(chip.slot);
    EXPECT_EQ(fused, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // Fusing only prepares a prompt, so the project must still hold the original file.
    EXPECT_EQ(bytes(QStringLiteral("src/app.py")), "def main():\n    return 1\n");

    QTest::mouseClick(card->adoptButton(QStringLiteral("A")), Qt::LeftButton);
    // The run is fetched anew on each poll, since the adoption is recorded in the history some
    // time after the click.
    ASSERT_TRUE(pumpUntil([&] {
        const ::Run* now = workspace().history().run(runID);
        return now && now->dualDraft() && now->dualDraft()->adoptedSlot;
    })) << workspace().notice().value_or(QString()).toStdString();
    EXPECT_EQ(workspace().history().run(runID)->dualDraft()->adoptedSlot, std::optional<QString>(QStringLiteral("A")));
    // A's edit and its new file are now in the project, while B's lib/util.py is still missing.
    EXPECT_EQ(bytes(QStringLiteral("src/app.py")), "def main():\n    return 2\n");
    EXPECT_EQ(bytes(QStringLiteral("docs/usage.md")), "# 用法\n");
    EXPECT_EQ(bytes(QStringLiteral("lib/util.py")), "<missing>");

    // The window redraws the card from the stored result and shows draft A in the workbench.
    StudioDualDraftCard* adopted = nullptr;
    // The earlier card pointer may belong to a row that has been rebuilt. The wait therefore finds
    // the card again and accepts it only once its own result carries the adopted slot and the
    // workbench request has moved from B to A.
    ASSERT_TRUE(pumpUntil([&] {
        QWidget* now = replyRow();
        adopted = now ? now->findChild<StudioDualDraftCard*>() : nullptr;
        return adopted && adopted->isVisible() && adopted->result().adoptedSlot && view().state().studioRequest &&
               view().state().studioRequest->slot == std::optional<QString>(QStringLiteral("A"));
    }));
    ASSERT_TRUE(adopted->adoptedLabel(QStringLiteral("A")));
    EXPECT_EQ(adopted->adoptedLabel(QStringLiteral("A"))->text(), QStringLiteral("已采纳 A 稿"));
    // Once A is adopted, both adopt buttons are gone, not merely disabled, so B can't be adopted
    // on top of it.
    EXPECT_FALSE(adopted->adoptButton(QStringLiteral("A")));
    EXPECT_FALSE(adopted->adoptButton(QStringLiteral("B")));
    EXPECT_FALSE(adopted->failure());
    EXPECT_EQ(view().state().inspectorRunID, std::optional<QUuid>(runID));
    EXPECT_TRUE(view().findChild<RightPane*>()->isVisible());
    grab(QStringLiteral("studio-window-drafts-adopted"));
}

// A plain coding turn, then a cross review from the card's button: its
// progress names the reviewer, the verdict follows, and the fix button fills
// the composer and attaches the reviewer's code anchor.
TEST_F(StudioWindowTurns, CrossReviewShowsItsProgressThenTheVerdictAndFillsTheFix)
{
    const QUuid runID = codingTurn();
    const QString file = calc();
    // A single-model turn must not contact the reviewer; if it did, the message lists the requests
    // that arrived.
    EXPECT_TRUE(reviewerServer.requests().isEmpty()) << requestsOf(reviewerServer);
    const ::Run* run = workspace().history().run(runID);
    ASSERT_TRUE(run && !run->harmony() && !run->crossReview());

    TurnChangedFilesCard* card = changedFilesCard();
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->reviewButton());
    EXPECT_FALSE(card->reviewPanel());
    EXPECT_EQ(card->reviewButton()->mainButton()->toolTip(),
              QStringLiteral("向「Qwen · qwen-max」发送本轮需求、代码变更和验证摘要进行只读审查"));

    // The same text goes into the scripted verdict and is then expected in the button's tooltip,
    // the draft and the editor.
    const QString fix = QStringLiteral("把 print(1) 改为 print(2)。");
    FakeResponse slow = modelReply(QStringLiteral("[VERDICT: ISSUES]\ncalc.py:1 打印的是 1，应为 2。\n[FIX_PROMPT: ") + fix +
                                   QStringLiteral("]\n[ANCHOR: calc.py:1]"));
    // The delay holds the verdict back for 1.5 seconds, so that the polling below can catch the
    // progress state.
    slow.delayMs = 1500;
    reviewerServer.enqueue(slow);
    QTest::mouseClick(card->reviewButton()->mainButton(), Qt::LeftButton);

    StudioReviewPanel* panel = shownPanel(StudioReviewPanel::Shows::progress);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->progressText()->text(), QStringLiteral("正在由 qwen-max 交叉审阅本轮 Diff…"));
    EXPECT_TRUE(panel->cancelButton()->isVisible());
    // While a review runs, the panel takes the button's place, so a second review can't be started
    // from the card.
    EXPECT_FALSE(changedFilesCard()->reviewButton());
    grab(QStringLiteral("studio-window-review-progress"));

    // The limit leaves ample room beyond the scripted delay of 1.5 seconds.
    panel = shownPanel(StudioReviewPanel::Shows::result, 20000);
    ASSERT_TRUE(panel) << workspace().notice().value_or(QString()).toStdString();
    ASSERT_EQ(reviewerServer.requests().size(), 1) << requestsOf(reviewerServer);
    // The key saved with the reviewer's connection is the one sent to its server, not the
    // creator's "sk-creator".
    EXPECT_TRUE(reviewerServer.requests().first().header("authorization").endsWith("sk-reviewer"));
    ASSERT_TRUE(workspace().history().run(runID)->crossReview());
    EXPECT_EQ(labelText(panel->badge()), QStringLiteral("发现潜在缺陷"));
    EXPECT_EQ(labelText(panel->title()), QStringLiteral("qwen-max 交叉审查"));
    ASSERT_TRUE(panel->fixButton());
    EXPECT_EQ(panel->fixButton()->toolTip(), fix);
    grab(QStringLiteral("studio-window-review-verdict"));

    // Starting from an empty draft shows that the text found after the click came from the fix
    // button alone.
    ASSERT_TRUE(workspace().draft().isEmpty());
    // A click into the window makes it the active one again (the run's floating windows may have taken that).
    QApplication::setActiveWindow(app->window());
    QTest::mouseClick(panel->fixButton(), Qt::LeftButton);
    uitest::settle();
    EXPECT_EQ(workspace().draft(), fix);
    // The draft and the editor are checked separately: the workspace may already hold the text
    // before the widget shows it.
    ASSERT_TRUE(pumpUntil([&] { return composer().editor()->toPlainText() == fix; }))
        << composer().editor()->toPlainText().toStdString();
    ASSERT_EQ(workspace().composer().contextChips().size(), 1);
    const ComposerContextChip chip = workspace().composer().contextChips().first();
    EXPECT_EQ(chip.kind, ComposerContextChip::Kind::codeAnchor);
    EXPECT_EQ(chip.anchor.path, file);
    EXPECT_EQ(chip.anchor.line, std::optional<qint64>(1));
    QWidget* pill = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        // The strip's widget is found by an object name made from the chip's id, which ties the
        // visible pill to this very chip.
        pill = composer().contextStrip()->findChild<QWidget*>(QStringLiteral("ContextChip-") + chip.id());
        return pill && pill->isVisible();
    }));
    EXPECT_TRUE(composer().editor()->hasFocus());
    grab(QStringLiteral("studio-window-review-fix"));
}

// "取消" stops the running review: no verdict is kept and the card offers
// the review again.
TEST_F(StudioWindowTurns, CancellingACrossReviewBringsBackTheButton)
{
    const QUuid runID = codingTurn();
    FakeResponse held = modelReply(QStringLiteral("[VERDICT: APPROVED]\n可以。"));
    // Thirty seconds is longer than the wait for the progress panel, so the verdict can't arrive
    // before the cancel click.
    held.delayMs = 30000;
    reviewerServer.enqueue(held);
    TurnChangedFilesCard* card = changedFilesCard();
    ASSERT_TRUE(card && card->reviewButton());
    QTest::mouseClick(card->reviewButton()->mainButton(), Qt::LeftButton);
    StudioReviewPanel* panel = shownPanel(StudioReviewPanel::Shows::progress);
    ASSERT_TRUE(panel);
    // Waiting for the request to reach the server makes sure that the cancel hits a review already
    // under way, not one still to be sent.
    ASSERT_TRUE(pumpUntil([&] { return reviewerServer.requests().size() == 1; }));

    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    // The card is fetched again on each poll; both conditions matter, the button being back and
    // the panel being gone.
    ASSERT_TRUE(pumpUntil([&] {
        TurnChangedFilesCard* now = changedFilesCard();
        return now && now->isVisible() && now->reviewButton() && now->reviewButton()->isVisible() && !now->reviewPanel();
    }));
    EXPECT_TRUE(changedFilesCard()->reviewButton()->mainButton()->isEnabled());
    EXPECT_TRUE(workspace().composer().activeCrossReviews().isEmpty());
    EXPECT_TRUE(StudioReviews::of(workspace()).reviewTasks().isEmpty());
    // The condition is never true, so this pumps events for the full 300 ms. A late verdict or
    // error notice then has time to show up before the two checks below.
    pumpUntil([] { return false; }, 300);
    EXPECT_FALSE(workspace().history().run(runID)->crossReview());
    EXPECT_FALSE(workspace().notice()) << workspace().notice()->toStdString();
}

// However the reviewer names the file and line it found, the fix button
// attaches that place to the next prompt as a chip the composer shows.
struct NamedPlace {
    // Becomes the test's name suffix, so it must be unique among the rows and use only letters,
    // digits and underscores.
    const char* name;
    QString written;  // the path the turn wrote, relative to the project
    bool relativeCall;  // the tool call names the file relative to the project
    QString answer;
};

// googletest finds this overload through the namespace of NamedPlace and prints the row's name in
// messages, where it would otherwise dump the struct's bytes.
void PrintTo(const NamedPlace& row, std::ostream* out)
{
    *out << row.name;
}

// Reuses the turn helpers above and runs the test body once for each NamedPlace row.
class StudioWindowFixChip : public StudioWindowTurns, public ::testing::WithParamInterface<NamedPlace> {};

TEST_P(StudioWindowFixChip, TheFixAddsTheChipOfThePlaceTheReviewNamed)
{
    const NamedPlace& row = GetParam();
    chooseMode(Mode::single);
    // Most rows write by absolute path; with relativeCall the model names the file as
    // "src/calc.py", and the chip must still end up with the full path.
    const QString path = row.relativeCall ? row.written : project + u'/' + row.written;
    creatorServer.enqueue(modelReply(QString(), {toolCall(QStringLiteral("c1"), QStringLiteral("write_text_file"),
                                                          writeFile(path, QStringLiteral("print(1)\nprint(3)\n")))}));
    creatorServer.enqueue(modelReply(QStringLiteral("写好了。")));
    send(QStringLiteral("写一个打印 2 的脚本"));
    ASSERT_TRUE(lastRun());
    // Queued after the turn, this is the single reply the review will use.
    reviewerServer.enqueue(modelReply(row.answer));
    TurnChangedFilesCard* card = changedFilesCard();
    ASSERT_TRUE(card && card->reviewButton());
    QTest::mouseClick(card->reviewButton()->mainButton(), Qt::LeftButton);
    StudioReviewPanel* panel = shownPanel(StudioReviewPanel::Shows::result, 20000);
    ASSERT_TRUE(panel) << workspace().notice().value_or(QString()).toStdString();
    ASSERT_TRUE(panel->fixButton());
    // The composer shows the chip in the app's window, which is made active again before the
    // click.
    QApplication::setActiveWindow(app->window());
    QTest::mouseClick(panel->fixButton(), Qt::LeftButton);
    uitest::settle();
    ASSERT_EQ(workspace().composer().contextChips().size(), 1);
    const ComposerContextChip chip = workspace().composer().contextChips().first();
    EXPECT_EQ(chip.anchor.path, project + u'/' + row.written);
    EXPECT_EQ(chip.anchor.line, std::optional<qint64>(2));
    QWidget* pill = nullptr;
    // The chip must also become visible in the strip, which may happen only after later events
    // have been handled.
    EXPECT_TRUE(pumpUntil([&] {
        pill = composer().contextStrip()->findChild<QWidget*>(QStringLiteral("ContextChip-") + chip.id());
        return pill && pill->isVisible();
    }));
}

// The rows vary how the place is given: a plain tag, one with "./", one in backticks, a file
// written through a relative call, no tag at all so that only the summary names the place, and a
// JSON answer in place of tags. Where the summary says just "第 2 行", the path can come only from
// the anchor. The lambda turns each row's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    StudioWindowTurns, StudioWindowFixChip,
    ::testing::Values(
        NamedPlace{"tag_in_subfolder", QStringLiteral("src/app/calc.py"), false,
                   QStringLiteral("[VERDICT: ISSUES]\nsrc/app/calc.py:2 打印的是 3。\n[FIX_PROMPT: 改为打印 2。]\n[ANCHOR: src/app/calc.py:2]")},
        NamedPlace{"tag_with_dot_slash", QStringLiteral("src/app/calc.py"), false,
                   QStringLiteral("[VERDICT: ISSUES]\n第 2 行打印的是 3。\n[FIX_PROMPT: 改为打印 2。]\n[ANCHOR: ./src/app/calc.py:2]")},
        NamedPlace{"tag_in_backticks", QStringLiteral("calc.py"), false,
                   QStringLiteral("[VERDICT: ISSUES]\n第 2 行打印的是 3。\n[FIX_PROMPT: 改为打印 2。]\n[ANCHOR: `calc.py:2`]")},
        NamedPlace{"relative_call", QStringLiteral("src/calc.py"), true,
                   QStringLiteral("[VERDICT: ISSUES]\n第 2 行打印的是 3。\n[FIX_PROMPT: 改为打印 2。]\n[ANCHOR: src/calc.py:2]")},
        NamedPlace{"summary_only", QStringLiteral("src/calc.py"), false,
                   QStringLiteral("[VERDICT: ISSUES]\n`src/calc.py:2` 打印的是 3。\n[FIX_PROMPT: 改为打印 2。]")},
        NamedPlace{"json", QStringLiteral("src/calc.py"), false,
                   QStringLiteral("{\"verdict\":\"ISSUES\",\"summary\":\"第 2 行打印的是 3。\",\"suggestedFixPrompt\":\"改为打印 2。\","
                                  "\"suggestedAnchor\":{\"path\":\"src/calc.py\",\"line\":2}}")}),
    [](const ::testing::TestParamInfo<NamedPlace>& info) { return std::string(info.param.name); });

}  // namespace
