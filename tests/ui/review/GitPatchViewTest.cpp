// The diff pane and its comment editor, driven as the user would.
#include "ReviewFixtures.h"

#include "../UiTestSupport.h"

#include "ui/review/GitCommentEditor.h"
#include "ui/review/GitPatchView.h"

#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using reviewtest::section;
using reviewtest::twoHunks;

// Records what the view hands out through its callbacks. Hunks are noted as side label plus id,
// for example 暂存区0, so one string shows both which side and which hunk was meant.
struct Calls {
    QStringList applied;
    QStringList reviewed;
    // Holds copies, so a test can still compare what was handed over after the view has been given
    // another state.
    struct Comment {
        GitPatchSection section;
        GitPatchHunk hunk;
        GitChangedLine line;
        QString text;
    };
    QList<Comment> comments;
};

// The callbacks keep a reference to `calls`, which must therefore live longer than the view that
// receives them.
GitPatchView::Actions actions(Calls& calls)
{
    GitPatchView::Actions actions;
    actions.apply = [&calls](const GitPatchSection& s, const GitPatchHunk& h) {
        calls.applied.append(gitpatchside::label(s.side) + QString::number(h.id));
    };
    actions.review = [&calls](const GitPatchSection& s, const GitPatchHunk& h) {
        calls.reviewed.append(gitpatchside::label(s.side) + QString::number(h.id));
    };
    actions.submitComment = [&calls](const GitPatchSection& s, const GitPatchHunk& h, const GitChangedLine& l,
                                     const QString& text) { calls.comments.append({s, h, l, text}); };
    return actions;
}

class GitPatchViewTest : public ::testing::Test {
protected:
    // Declared before the view because members are destroyed in reverse order: the view goes
    // first, while the record its callbacks refer to still exists.
    Calls calls;
    std::unique_ptr<GitPatchView> view;

    // Replaces any earlier view, and sets the state before showing, so that the first thing shown
    // is already the state under test. The fixed size matters for the scrolling checks.
    void open(GitPatchView::State state)
    {
        view = std::make_unique<GitPatchView>(QStringLiteral("src/app.c"), actions(calls));
        view->resize(640, 520);
        view->setState(std::move(state));
        view->show();
        uitest::settle();
    }
};

TEST_F(GitPatchViewTest, TheBodyShowsLoadingBeforeErrorAndErrorBeforeTheDiff)
{
    // The braces stand for sections, loading, error and busy, in that order. All of the first
    // three are given here, so the test shows which one wins and not merely that each can be
    // shown.
    open({{section(GitPatchSide::working, twoHunks)}, true, QStringLiteral("git diff 执行失败"), false});
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("Spinner"))->isVisibleTo(view.get()));
    EXPECT_FALSE(view->findChild<QLabel*>(QStringLiteral("PatchError")));

    view->setState({{section(GitPatchSide::working, twoHunks)}, false, QStringLiteral("git diff 执行失败"), false});
    uitest::settle();
    auto* error = view->findChild<QLabel*>(QStringLiteral("PatchError"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("git diff 执行失败"));
    // The section is still in the state, but an error takes the place of its hunks.
    EXPECT_TRUE(view->findChildren<QWidget*>(QStringLiteral("HunkBlock")).isEmpty());

    // With neither loading nor error, an empty list of sections gives the notice, and there is
    // nothing to jump to.
    view->setState({{}, false, std::nullopt, false});
    uitest::settle();
    ASSERT_TRUE(view->findChild<QLabel*>(QStringLiteral("PatchEmpty")));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("PatchEmpty"))->text(), QStringLiteral("当前没有文本差异"));
    EXPECT_FALSE(view->jumpButton()->isVisibleTo(view.get()));
}

TEST_F(GitPatchViewTest, RawOutputStandsInForAnUnreadableDiffWithoutActions)
{
    const QString binary = QStringLiteral("diff --git a/logo.png b/logo.png\nindex 1..2 100644\nBinary files a/logo.png and b/logo.png differ\n");
    open({{section(GitPatchSide::working, binary)}, false, std::nullopt, false});
    const QStringList texts = reviewtest::visibleTexts(view.get());
    EXPECT_TRUE(texts.contains(QStringLiteral("工作树")));
    // The raw output is shown without its final line break, hence chopped(1). The text has no `@@`
    // line, so no hunk can be made from it and no action offered.
    EXPECT_TRUE(texts.contains(binary.chopped(1))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(view->findChildren<QWidget*>(QStringLiteral("HunkBlock")).isEmpty());
    EXPECT_TRUE(view->findChildren<QToolButton*>(QStringLiteral("MoreHunkActions")).isEmpty());
    EXPECT_FALSE(view->jumpButton()->isVisibleTo(view.get()));
}

TEST_F(GitPatchViewTest, TheJumpMenuListsStagedHunksFirstAndScrollsToTheChosenOne)
{
    const QString staged = QStringLiteral(
        "diff --git a/app.c b/app.c\nindex 1..2 100644\n--- a/app.c\n+++ b/app.c\n@@ -40,3 +40,3 @@\n x\n-y\n+Y\n z\n");
    // Eighty context lines make the content much taller than the 520 px pane, so reaching the last
    // hunk needs real scrolling.
    QString longer = twoHunks;
    for (int i = 0; i < 80; ++i)
        longer += QStringLiteral(" filler %1\n").arg(i);
    longer += QStringLiteral("@@ -200,2 +200,2 @@\n-old end\n+new end\n");
    open({{section(GitPatchSide::index, staged, u'M', u'M'), section(GitPatchSide::working, longer, u'M', u'M')},
          false, std::nullopt, false});
    ASSERT_TRUE(view->jumpButton()->isVisibleTo(view.get()));
    QStringList titles;
    for (const QAction* action : view->jumpButton()->menu()->actions())
        titles.append(action->text());
    // Titles name the first changed line, not the hunk's start: the staged hunk starts at 40 with
    // one context line, so its change is at 41. The last one changes its first line and stays at
    // 200.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("暂存区 · 第 41 行"), QStringLiteral("工作树 · 第 2 行"),
                                   QStringLiteral("工作树 · 第 11 行"), QStringLiteral("工作树 · 第 200 行")}));

    // The last hunk's block comes to the top edge of the scroll area.
    view->jumpButton()->menu()->actions().last()->trigger();
    uitest::settle();
    // Ids count from 0 within each side, so 2 is the third hunk of the working tree, although it
    // is the fourth entry of the menu.
    QWidget* block = view->hunkBlock(HunkAnchor{GitPatchSide::working, 2});
    ASSERT_TRUE(block);
    QScrollArea* scroll = view->scrollArea();
    const int top = block->mapTo(scroll->viewport(), QPoint(0, 0)).y();
    // At the end of its range the pane cannot scroll further, and the block may then stop below
    // the top edge. The exact position is checked only when there was room left.
    if (scroll->verticalScrollBar()->value() < scroll->verticalScrollBar()->maximum())
        EXPECT_EQ(top, 0);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);

    // Staged hunks offer unstaging, working-tree hunks staging.
    QStringList buttons;
    for (QPushButton* button : view->findChildren<QPushButton*>(QStringLiteral("ApplyHunk")))
        buttons.append(button->text());
    EXPECT_EQ(buttons.count(QStringLiteral("取消暂存此块")), 1);
    EXPECT_EQ(buttons.count(QStringLiteral("暂存此块")), 3);
    // The first button belongs to the staged section, which comes first in the state; the recorded
    // label confirms it.
    view->findChildren<QPushButton*>(QStringLiteral("ApplyHunk")).first()->click();
    EXPECT_EQ(calls.applied, QStringList{QStringLiteral("暂存区0")});
    view->grab().save(uitest::grabFolder() + QStringLiteral("/git-patch-view.png"));
}

TEST_F(GitPatchViewTest, ModeLinesComeFirstAndHunksWithoutApplyHeaderKeepOnlyTheMenu)
{
    const QString added = QStringLiteral(
        "diff --git a/run.sh b/run.sh\nnew file mode 100755\nindex 0000000..3333333\n--- /dev/null\n+++ b/run.sh\n"
        "@@ -0,0 +1,2 @@\n+echo one\n+echo two\n");
    open({{section(GitPatchSide::index, added, u'A', u' ')}, false, std::nullopt, false});
    // findChild gives the first match, so this also checks that the mode lines come before the
    // code of the hunk.
    auto* text = view->findChild<QLabel*>(QStringLiteral("CodeText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("new file mode 100755")) << "the mode lines are the first code block";
    EXPECT_TRUE(view->findChildren<QPushButton*>(QStringLiteral("ApplyHunk")).isEmpty());
    auto* more = view->findChild<QToolButton*>(QStringLiteral("MoreHunkActions"));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->accessibleName(), QStringLiteral("更多改动操作"));
    QStringList items;
    for (const QAction* action : more->menu()->actions())
        items.append(action->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("添加行内意见…"), QStringLiteral("审查此块")}));
    // Entry 1 is the review action, as the list just checked shows; a change in the menu's order
    // would trigger something else here.
    more->menu()->actions().at(1)->trigger();
    EXPECT_EQ(calls.reviewed, QStringList{QStringLiteral("暂存区0")});
}

TEST_F(GitPatchViewTest, BusyDisablesHunkActionsButNotTheJumpMenu)
{
    open({{section(GitPatchSide::working, twoHunks)}, false, std::nullopt, false});
    // Kept to compare addresses: if the busy flag alone rebuilt the body, this block would be
    // replaced, and the reader's place in it could be lost.
    QWidget* firstBlock = view->hunkBlock(HunkAnchor{GitPatchSide::working, 0});
    view->setState({{section(GitPatchSide::working, twoHunks)}, false, std::nullopt, true});
    uitest::settle();
    EXPECT_EQ(view->hunkBlock(HunkAnchor{GitPatchSide::working, 0}), firstBlock) << "busy alone does not redraw";
    for (QPushButton* button : view->findChildren<QPushButton*>(QStringLiteral("ApplyHunk")))
        EXPECT_FALSE(button->isEnabled());
    for (QToolButton* button : view->findChildren<QToolButton*>(QStringLiteral("MoreHunkActions")))
        EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(view->jumpButton()->isEnabled());
    // The buttons are checked right after this call, without settling, so setState itself has to
    // enable them.
    view->setState({{section(GitPatchSide::working, twoHunks)}, false, std::nullopt, false});
    for (QPushButton* button : view->findChildren<QPushButton*>(QStringLiteral("ApplyHunk")))
        EXPECT_TRUE(button->isEnabled());
}

TEST_F(GitPatchViewTest, TheCommentEditorOffersTheHunksLinesAndHandsOverATrimmedComment)
{
    open({{section(GitPatchSide::working, twoHunks)}, false, std::nullopt, false});
    // A copy of the section as it is now; the checks after the reload compare against it.
    const GitPatchSection shown = view->state().sections.first();
    view->openComment(shown, shown.hunks.first());
    uitest::settle();
    GitCommentEditor* editor = view->commentEditor();
    ASSERT_TRUE(editor && editor->isVisible());
    ASSERT_TRUE(view->commentTarget());
    // Each opening has its own id, which lets the second one further down be told from this one,
    // though both are for the first hunk.
    const QUuid firstOpening = view->commentTarget()->id;

    // Removed lines first with the minus sign in red, then added ones in green.
    QListWidget* list = editor->lineList();
    ASSERT_EQ(list->count(), 2);
    const QWidget* removed = list->itemWidget(list->item(0));
    // The marker is U+2212, the minus sign, not the hyphen that the diff text itself uses.
    EXPECT_EQ(removed->findChild<QLabel*>(QStringLiteral("LineMarker"))->text(), QStringLiteral("\u2212"));
    EXPECT_TRUE(removed->findChild<QLabel*>(QStringLiteral("LineMarker"))->styleSheet().contains(QStringLiteral("#d92d20")));
    EXPECT_EQ(removed->findChild<QLabel*>(QStringLiteral("LineLocation"))->text(), QStringLiteral("原文件第 2 行"));
    const QWidget* added = list->itemWidget(list->item(1));
    EXPECT_EQ(added->findChild<QLabel*>(QStringLiteral("LineMarker"))->text(), QStringLiteral("+"));
    EXPECT_TRUE(added->findChild<QLabel*>(QStringLiteral("LineMarker"))->styleSheet().contains(QStringLiteral("#1a7f37")));
    EXPECT_EQ(added->findChild<QLabel*>(QStringLiteral("LineLocation"))->text(), QStringLiteral("新文件第 2 行"));
    EXPECT_EQ(editor->selectedLine()->location(), QStringLiteral("原文件第 2 行")) << "the first line starts selected";
    EXPECT_EQ(editor->commentField()->placeholderText(), QStringLiteral("你希望如何修改这一行？"));

    // Blank comments keep the button off; nothing is handed over.
    EXPECT_FALSE(editor->submitButton()->isEnabled());
    editor->commentField()->setPlainText(QStringLiteral("  \n\t "));
    EXPECT_FALSE(editor->submitButton()->isEnabled());
    // The key is tried as well as the button, since it could otherwise hand over a comment while
    // the button is off.
    QTest::keyClick(editor->commentField(), Qt::Key_Return);
    EXPECT_TRUE(calls.comments.isEmpty());

    // A reload while the editor is open changes neither the lines nor what goes back.
    view->setState({{section(GitPatchSide::working, QString(twoHunks).replace(QStringLiteral("TWO"), QStringLiteral("2")))},
                    false, std::nullopt, false});
    uitest::settle();
    // Row 1 is the added line. Had the reload rebuilt the list, its text would now be 2 and not
    // TWO, which the check on the handed-over line would catch.
    list->setCurrentRow(1);
    editor->commentField()->setPlainText(QStringLiteral("\n  用常量代替\n第二行  \n"));
    ASSERT_TRUE(editor->submitButton()->isEnabled());
    editor->grab().save(uitest::grabFolder() + QStringLiteral("/git-comment-editor.png"));
    editor->submitButton()->click();
    uitest::settle();
    ASSERT_EQ(calls.comments.size(), 1);
    // White space is cut at both ends only: the leading break and spaces go, the break between the
    // two lines stays.
    EXPECT_EQ(calls.comments[0].text, QStringLiteral("用常量代替\n第二行"));
    EXPECT_EQ(calls.comments[0].line.location(), QStringLiteral("新文件第 2 行"));
    EXPECT_EQ(calls.comments[0].line.text, QStringLiteral("TWO"));
    EXPECT_EQ(calls.comments[0].hunk.body, shown.hunks.first().body);
    // The section handed over is the one the editor was opened with, while the view's own state
    // already holds the reloaded diff.
    EXPECT_EQ(calls.comments[0].section.raw, twoHunks);
    EXPECT_FALSE(view->commentTarget()) << "the sheet closed before the comment went on";

    // Reopening starts afresh; Escape dismisses without handing anything over.
    view->openComment(view->state().sections.first(), view->state().sections.first().hunks.first());
    uitest::settle();
    ASSERT_TRUE(view->commentTarget());
    EXPECT_NE(view->commentTarget()->id, firstOpening);
    EXPECT_TRUE(view->commentEditor()->commentField()->toPlainText().isEmpty());
    // Sent to the editor itself, not to its text field, and the count of comments must stay at the
    // one submitted earlier.
    QTest::keyClick(view->commentEditor(), Qt::Key_Escape);
    uitest::settle();
    EXPECT_FALSE(view->commentTarget());
    EXPECT_EQ(calls.comments.size(), 1);
}

}  // namespace
