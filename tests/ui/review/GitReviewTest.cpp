// The git review view over real git in temporary repositories.
#include "ReviewFixtures.h"

#include "../UiTestSupport.h"

#include "base/OneShotWait.h"
#include "projects/ProjectFixtures.h"
#include "support/EventPump.h"
#include "ui/review/GitCommentEditor.h"
#include "ui/review/GitPatchView.h"
#include "ui/review/GitReview.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives the review widget through its buttons and public calls over repositories built by the
// real git binary, then compares what the view reports with what git says. A test fills a Repo,
// open() creates and shows a view on it, and loaded() or idle() pumps events until the background
// work has ended; sections, focus and errors are read after that. Texts handed out for review
// collect in the fixture's list through the callback given at construction. The sheet and embedded
// tests at the end build their own widgets without the fixture.
struct Repo : projecttest::Folder {
    // Naming the branch keeps the result independent of the user's init.defaultBranch setting.
    Repo() { git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}); }
    // -A takes in new, changed and deleted files alike, so after the commit the working tree has
    // nothing left to review.
    void commitAll()
    {
        git({QStringLiteral("add"), QStringLiteral("-A")});
        git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
    }
    QString top() const { return QFileInfo(path()).canonicalFilePath(); }
    // Asks git directly, past the view, so an assertion on the result does not depend on the
    // view's own idea of the state. The wait blocks for up to 30 seconds without running the event
    // loop, so the view makes no progress meanwhile.
    QString read(const QStringList& arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(path());
        process.start(QStringLiteral("/usr/bin/git"), arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        return QString::fromUtf8(process.readAllStandardOutput());
    }
};

// a.txt changed in the working tree, b.txt changed in the index only, c.txt untracked.
void threeKinds(Repo& repo)
{
    // The edit below replaces the middle one of three lines, which gives a single hunk, @@ -1,3
    // +1,3 @@. The tests of handed-over texts compare that hunk character by character.
    repo.write(QStringLiteral("a.txt"), "one\ntwo\nthree\n");
    repo.write(QStringLiteral("b.txt"), "bee\n");
    // a.txt and b.txt must be in a commit before they are rewritten; otherwise git would report
    // them as new files instead of modified ones.
    repo.commitAll();
    repo.write(QStringLiteral("a.txt"), "one\nTWO\nthree\n");
    repo.write(QStringLiteral("b.txt"), "bee staged\n");
    // Naming b.txt keeps the edit of a.txt out of the index.
    repo.git({QStringLiteral("add"), QStringLiteral("b.txt")});
    repo.write(QStringLiteral("c.txt"), "sea\n");
}

class GitReviewTest : public ::testing::Test {
protected:
    // Declared before the view and so destroyed after it: the view's callback appends to this list
    // through the captured fixture.
    QStringList reviews;
    std::unique_ptr<GitReview> view;

    // Does not pump events, so a test can still look at the loading state or replace the diff
    // loader before the first answer arrives. A second call replaces the earlier view.
    void open(const QString& folder, bool embedded = true)
    {
        view = std::make_unique<GitReview>(folder, embedded, [this](const QString& text) { reviews.append(text); });
        view->resize(860, 560);
        view->show();
    }
    // For the first load. Idle flags alone would not prove that git has answered, so this also
    // asks for a repository or an error; the caller then checks which of the two it got.
    bool loaded()
    {
        return pumpUntil([&] { return (view->repository() || view->error()) && !view->isWorking() && !view->isLoadingDiff(); });
    }
    // For operations started after the first load, when a repository or error is already there and
    // would say nothing new.
    bool idle()
    {
        return pumpUntil([&] { return !view->isWorking() && !view->isLoadingDiff(); });
    }
    // Gives an empty string when the label is missing or hidden. isVisibleTo() looks at the hidden
    // state up to the view, so the answer does not depend on the window being exposed on screen.
    QString unavailableTitle() const
    {
        auto* title = view->findChild<QLabel*>(QStringLiteral("UnavailableTitle"));
        return title && title->isVisibleTo(view.get()) ? title->text() : QString();
    }
    void grab(const QString& name) const { view->grab().save(uitest::grabFolder() + QLatin1Char('/') + name); }
};

TEST_F(GitReviewTest, AFolderOutsideGitAndACleanRepositoryShowWhyThereIsNothingToReview)
{
    // A plain folder without git init, so rev-parse exits with 128.
    QTemporaryDir plain;
    open(plain.path());
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("Spinner"))->isVisibleTo(view.get()))
        << "the first load shows the progress indicator";
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(view->error());
    // Just the beginning is compared, because git's own message follows and its wording depends on
    // git's version and language.
    EXPECT_TRUE(view->error()->startsWith(QStringLiteral("git rev-parse 执行失败\n退出码 128\n")));
    EXPECT_TRUE(view->findChild<QLabel*>(QStringLiteral("ReviewError"))->isVisibleTo(view.get()));
    EXPECT_EQ(unavailableTitle(), QStringLiteral("无法读取项目更改"));

    Repo clean;
    clean.write(QStringLiteral("a.txt"), "a\n");
    clean.commitAll();
    open(clean.path());
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(view->error());
    EXPECT_EQ(unavailableTitle(), QStringLiteral("工作目录没有更改"));
    EXPECT_FALSE(view->stageButton()->isVisibleTo(view.get())) << "no footer";
}

TEST_F(GitReviewTest, TheFirstChangeLoadsAndTheFooterFollowsTheCheckedFiles)
{
    Repo repo;
    threeKinds(repo);
    // Passing false asks for the sheet form, which carries the closing button checked below.
    open(repo.path(), false);
    ASSERT_TRUE(loaded());
    ASSERT_EQ(view->repository()->changes.size(), 3);
    // Nobody has called focus() yet: the view picks the first listed change itself.
    EXPECT_EQ(view->focused(), QStringLiteral("a.txt"));
    ASSERT_EQ(view->sections().size(), 1);
    // a.txt has no staged part, hence one section and that one for the working tree.
    EXPECT_EQ(view->sections().first().side, GitPatchSide::working);
    ASSERT_TRUE(view->patchView());
    EXPECT_EQ(view->patchView()->path(), QStringLiteral("a.txt"));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("SelectedCount"))->text(), QStringLiteral("已选 0 项"));
    EXPECT_TRUE(view->findChild<QPushButton*>(QStringLiteral("ReviewDone"))) << "the sheet form closes with 完成";
    grab(QStringLiteral("git-review.png"));

    struct Case {
        const char* name;
        QStringList checked;
        bool stage, unstage, draft;
    };
    // Each row gives the checked files and the expected state of the stage, unstage and draft
    // buttons. One fitting file is enough to enable a button: with b.txt (staged) and c.txt
    // (untracked) checked, both stage and unstage are on.
    const Case cases[] = {
        {"nothing", {}, false, false, false},
        {"untracked", {QStringLiteral("c.txt")}, true, false, true},
        {"staged only", {QStringLiteral("b.txt")}, false, true, true},
        {"working tree only", {QStringLiteral("a.txt")}, true, false, true},
        {"staged and untracked", {QStringLiteral("b.txt"), QStringLiteral("c.txt")}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets every box, including those to be cleared, so no check mark is carried over from the
        // previous case.
        for (const GitChange& change : view->repository()->changes)
            view->checkBox(change.path)->setChecked(c.checked.contains(change.path));
        EXPECT_EQ(view->stageButton()->isEnabled(), c.stage);
        EXPECT_EQ(view->unstageButton()->isEnabled(), c.unstage);
        EXPECT_EQ(view->draftButton()->isEnabled(), c.draft);
        EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("SelectedCount"))->text(),
                  QStringLiteral("已选 %1 项").arg(c.checked.size()));
    }
}

TEST_F(GitReviewTest, OneChangingOperationRunsAtATimeAndTheReloadKeepsSelectionAndFocus)
{
    Repo repo;
    threeKinds(repo);
    open(repo.path());
    ASSERT_TRUE(loaded());
    // The checked file and the focused file differ on purpose: staging has to act on c.txt
    // although a.txt is shown.
    view->checkBox(QStringLiteral("c.txt"))->setChecked(true);
    view->focus(QStringLiteral("b.txt"));
    ASSERT_TRUE(idle());
    view->focus(QStringLiteral("a.txt"));
    ASSERT_TRUE(idle());
    // A copy, because the reload after staging replaces the view's sections while the hunk is
    // still needed for the call below.
    const GitPatchSection working = view->sections().first();

    view->stageButton()->click();
    // Read straight after the click without pumping, so the busy state must be set inside the
    // click itself.
    EXPECT_TRUE(view->isWorking());
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    EXPECT_FALSE(view->stageButton()->isEnabled());
    EXPECT_FALSE(view->draftButton()->isEnabled());
    EXPECT_TRUE(view->checkBox(QStringLiteral("a.txt"))->isEnabled()) << "check boxes stay usable";
    // Both are ignored while the staging runs.
    view->applyHunk(working, working.hunks.first());
    view->refresh();
    ASSERT_TRUE(idle());

    EXPECT_FALSE(view->error()) << view->error().value_or(QString()).toStdString();
    // b.txt was staged by threeKinds() and c.txt by the click. If applyHunk() had been queued
    // instead of ignored, a.txt would be listed too.
    EXPECT_EQ(repo.read({QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-only")}),
              QStringLiteral("b.txt\nc.txt\n")) << "c.txt staged, the hunk of a.txt not";
    EXPECT_EQ(view->selected(), QSet<QString>{QStringLiteral("c.txt")});
    EXPECT_EQ(view->focused(), QStringLiteral("a.txt"));
    EXPECT_TRUE(view->checkBox(QStringLiteral("c.txt"))->isChecked());
    // c.txt is still checked and now lies in the index, so the footer has to follow the reloaded
    // state and offer unstaging.
    EXPECT_TRUE(view->unstageButton()->isEnabled());
}

TEST_F(GitReviewTest, AHunkIsStagedFromThePaneAndUnstagedAgain)
{
    Repo repo;
    QByteArray original;
    for (int i = 1; i <= 30; ++i)
        original += "line " + QByteArray::number(i) + "\n";
    repo.write(QStringLiteral("long.txt"), original);
    repo.commitAll();
    QByteArray changed = original;
    changed.replace("line 2\n", "line two\n").replace("line 28\n", "line twenty-eight\n");
    repo.write(QStringLiteral("long.txt"), changed);
    open(repo.path());
    ASSERT_TRUE(loaded());
    ASSERT_EQ(view->sections().size(), 1);
    ASSERT_EQ(view->sections().first().hunks.size(), 2);

    QList<QPushButton*> buttons = view->patchView()->findChildren<QPushButton*>(QStringLiteral("ApplyHunk"));
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons.first()->text(), QStringLiteral("暂存此块"));
    buttons.first()->click();
    EXPECT_FALSE(buttons.last()->isEnabled()) << "hunk buttons wait for the reload";
    ASSERT_TRUE(idle());
    const QString cached = repo.read({QStringLiteral("diff"), QStringLiteral("--cached")});
    EXPECT_TRUE(cached.contains(QStringLiteral("+line two\n")));
    EXPECT_FALSE(cached.contains(QStringLiteral("twenty-eight")));
    // With one hunk staged and the other not, the file has a part on each side; the index section
    // comes first.
    ASSERT_EQ(view->sections().size(), 2);
    EXPECT_EQ(view->sections().first().side, GitPatchSide::index);

    buttons = view->patchView()->findChildren<QPushButton*>(QStringLiteral("ApplyHunk"));
    QPushButton* unstage = nullptr;
    // Buttons of both sides share one object name, so the label tells the staged hunk's button
    // apart.
    for (QPushButton* button : buttons)
        if (button->text() == QStringLiteral("取消暂存此块"))
            unstage = button;
    ASSERT_TRUE(unstage);
    unstage->click();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(repo.read({QStringLiteral("diff"), QStringLiteral("--cached")}).isEmpty());
    // For one changed file --stat prints the file's line and a summary line, hence two line
    // breaks.
    EXPECT_EQ(repo.read({QStringLiteral("diff"), QStringLiteral("--stat")}).count(QLatin1Char('\n')), 2)
        << "the working tree keeps both changes";

    // A hunk that changed since it was shown is refused with the message.
    const GitPatchSection shown = view->sections().first();
    repo.write(QStringLiteral("long.txt"), changed + "tail\n");
    view->applyHunk(shown, shown.hunks.first());
    ASSERT_TRUE(idle());
    EXPECT_EQ(view->error(), QStringLiteral("这处改动已经变化，请刷新后重新选择。"));
}

TEST_F(GitReviewTest, ANewFocusCancelsTheDiffLoadAndTheLateAnswerIsDropped)
{
    Repo repo;
    threeKinds(repo);
    // Holds the diff of a.txt open until the test completes it, which makes the order of the two
    // answers certain.
    OneShotWait<QList<GitPatchSection>> held;
    bool heldCancelled = false;
    open(repo.path());
    // Installed before events are pumped, so the first automatic load already goes through it. The
    // parameters are taken by value because a coroutine keeps such copies across its suspension,
    // which references would not ensure.
    view->setDiffLoader([&](GitReviewRepository repository, GitChange change,
                            CancellationToken token) -> QCoro::Task<QList<GitPatchSection>> {
        if (change.path == QStringLiteral("a.txt")) {
            try {
                co_return co_await held.wait(token);
            } catch (const Cancelled&) {
                // Notes the cancellation and rethrows it, so the view meets the same exception as
                // from a loader that does not catch it.
                heldCancelled = true;
                throw;
            }
        }
        co_return co_await repository.patchSections(change, token);
    });
    // Both conditions are needed: the view must be loading and the coroutine must already wait, or
    // the focus change would have nothing to cancel.
    ASSERT_TRUE(pumpUntil([&] { return view->isLoadingDiff() && held.hasWaiter(); }));
    EXPECT_EQ(view->focused(), QStringLiteral("a.txt"));

    view->focus(QStringLiteral("b.txt"));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(heldCancelled);
    ASSERT_EQ(view->sections().size(), 1);
    EXPECT_EQ(view->sections().first().side, GitPatchSide::index);
    EXPECT_TRUE(view->sections().first().raw.contains(QStringLiteral("+bee staged")));

    // The late answer carries recognisably different text for the working side. If the view took
    // it, the section would no longer contain "+bee staged".
    held.complete({reviewtest::section(GitPatchSide::working, reviewtest::twoHunks)});
    // No state change marks a dropped answer, so the test just lets pending events run before
    // looking again.
    uitest::settle();
    EXPECT_TRUE(view->sections().first().raw.contains(QStringLiteral("+bee staged")));
    EXPECT_EQ(view->patchView()->path(), QStringLiteral("b.txt"));
}

TEST_F(GitReviewTest, HunkReviewsAndInlineCommentsHandOverTheirExactTexts)
{
    Repo repo;
    threeKinds(repo);
    open(repo.path());
    ASSERT_TRUE(loaded());
    const QString file = view->repository()->root + QStringLiteral("/a.txt");
    // One kept, one removed, one added and one kept line: three old and three new lines, as the
    // header says.
    const QString body = QStringLiteral("@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n three\n");

    auto* more = view->patchView()->findChild<QToolButton*>(QStringLiteral("MoreHunkActions"));
    ASSERT_TRUE(more);
    // Actions are addressed by position: 1 hands over a review of the hunk, 0 opens the inline
    // comment editor.
    more->menu()->actions().at(1)->trigger();
    ASSERT_EQ(reviews.size(), 1);
    EXPECT_EQ(reviews.last(), QStringLiteral("请审查 ") + file + QStringLiteral(" 的工作树改动（第 2 行），给出具体问题和位置。\n\n") + body);

    more->menu()->actions().at(0)->trigger();
    uitest::settle();
    GitCommentEditor* editor = view->patchView()->commentEditor();
    ASSERT_TRUE(editor);
    // Row 1 has to be the added line TWO, number 2 in the new file, since the text expected below
    // names both.
    editor->lineList()->setCurrentRow(1);
    // Two lines, to check that the break inside a comment survives.
    editor->commentField()->setPlainText(QStringLiteral("全大写不对\n改回小写"));
    editor->submitButton()->click();
    uitest::settle();
    ASSERT_EQ(reviews.size(), 2);
    EXPECT_EQ(reviews.last(), QStringLiteral("请处理这条代码审查意见。\n\n文件 ") + file +
                                  QStringLiteral("\n差异 工作树 · 新文件第 2 行\n该行 TWO\n意见 全大写不对\n改回小写\n\n") + body);
    EXPECT_EQ(repo.read({QStringLiteral("status"), QStringLiteral("--porcelain")}),
              QStringLiteral(" M a.txt\nM  b.txt\n?? c.txt\n")) << "reviews change nothing";
}

TEST_F(GitReviewTest, AReviewDraftOfCheckedFilesOrTheMessageWhenTheirDiffIsGone)
{
    Repo repo;
    threeKinds(repo);
    open(repo.path());
    ASSERT_TRUE(loaded());
    view->checkBox(QStringLiteral("a.txt"))->setChecked(true);
    view->draftButton()->click();
    ASSERT_TRUE(idle());
    ASSERT_EQ(reviews.size(), 1);
    EXPECT_TRUE(reviews.first().contains(QStringLiteral("+TWO")));
    EXPECT_EQ(view->selected(), QSet<QString>{QStringLiteral("a.txt")}) << "the selection stays";

    // Restores a.txt from the index, which still holds the committed text. The view is not
    // refreshed, so it goes on offering a file whose diff is now empty.
    repo.git({QStringLiteral("checkout"), QStringLiteral("--"), QStringLiteral("a.txt")});
    view->draftButton()->click();
    ASSERT_TRUE(idle());
    EXPECT_EQ(view->error(), QStringLiteral("选中的文件已没有可审查的差异，请刷新。"));
    // Still one text from the first draft: the failed one must not hand over an empty review.
    EXPECT_EQ(reviews.size(), 1);
}

TEST_F(GitReviewTest, AListingCutAtTheLimitSaysSoInTheFooter)
{
    Repo repo;
    const QString stem = QString(120, QLatin1Char('n'));
    // Each name has 120 + 9 = 129 characters, so 900 names alone make 116,100 bytes of listing.
    // Nothing is committed, so the listing also has to work on a branch without a commit.
    for (int i = 0; i < 900; ++i)
        repo.write(QStringLiteral("%1-%2.txt").arg(stem).arg(i, 4, 10, QLatin1Char('0')), "x\n");
    open(repo.path());
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(view->repository()->truncated);
    EXPECT_TRUE(view->findChild<QLabel*>(QStringLiteral("TruncatedNote"))->isVisibleTo(view.get()));
}

TEST(GitReviewSheet, TheSheetClosesWithEscapeAndHandsAReviewOnAfterClosing)
{
    Repo repo;
    threeKinds(repo);
    QWidget window;
    window.resize(1000, 700);
    window.show();
    QStringList reviews;
    // The callback captures the pointer that this very call assigns, which works because it runs
    // later, on a review. QPointer turns null once the dialog is deleted, so the check inside
    // accepts a hidden sheet as well as a deleted one.
    QPointer<QDialog> sheet = GitReview::openSheet(&window, repo.path(), [&](const QString& text) {
        reviews.append(text);
        EXPECT_FALSE(sheet && sheet->isVisible()) << "the sheet is closed first";
    });
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    auto* review = sheet->findChild<GitReview*>();
    ASSERT_TRUE(review);
    ASSERT_TRUE(pumpUntil([&] { return review->repository() && !review->isLoadingDiff(); }));
    auto* more = review->patchView()->findChild<QToolButton*>(QStringLiteral("MoreHunkActions"));
    more->menu()->actions().at(1)->trigger();
    EXPECT_EQ(reviews.size(), 1);
    // The pointer becoming null shows that the sheet is deleted after closing, not merely hidden.
    ASSERT_TRUE(pumpUntil([&] { return !sheet; }));

    sheet = GitReview::openSheet(&window, repo.path(), {});
    review = sheet->findChild<GitReview*>();
    ASSERT_TRUE(pumpUntil([&] { return review->repository() && !review->isLoadingDiff(); }));
    review->checkBox(QStringLiteral("c.txt"))->setChecked(true);
    // Escape follows without pumping events in between, so the sheet closes before the view can
    // handle the result of the staging.
    review->stageButton()->click();
    // Closing while the staging runs ends it quietly.
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !sheet; }));
    // Gives late results of the interrupted staging a chance to arrive after the view is gone.
    uitest::settle();
}

TEST(GitReviewEmbedded, HasNoDoneButtonAndLaysOutDownTo420By240)
{
    QTemporaryDir plain;
    // Never shown, yet the wait at the end expects an error: loading must not depend on the widget
    // becoming visible.
    GitReview view(plain.path(), true, {});
    EXPECT_FALSE(view.findChild<QPushButton*>(QStringLiteral("ReviewDone")));
    EXPECT_EQ(view.minimumSize(), QSize(420, 240));
    EXPECT_TRUE(pumpUntil([&] { return view.error().has_value(); }));
}

}  // namespace
