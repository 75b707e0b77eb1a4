// The review sheet over a repository whose file names are not all UTF-8, worked through its own controls.
#include "base/RawName.h"
#include "base/TextControls.h"
#include "review/RawNameRepository.h"
#include "support/EventPump.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/review/GitCommentEditor.h"
#include "ui/review/GitPatchView.h"
#include "ui/review/GitReview.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace rawnametest;

// Ties a file's raw bytes to what the sheet must show for it. The added line differs from file to
// file, so a diff loaded for the wrong name is noticed.
struct Named {
    QByteArray name;
    QString shown;  // as the row and the diff's title show it
    QString added;  // the line its change adds
};

// Bytes that are not UTF-8 appear as \x and two hex digits, a line break as \n, and a valid é
// stays as it is. The first two names differ in a single byte; ordinary decoding would turn both
// bytes into U+FFFD and merge the files.
const Named kNames[] = {
    {kLoneFF, QStringLiteral("a\\xff.txt"), QStringLiteral("+ff\n")},
    {kLoneFE, QStringLiteral("a\\xfe.txt"), QStringLiteral("+fe\n")},
    {kLatin1, QStringLiteral("caf\\xe9.txt"), QStringLiteral("+latin-1 two\n")},
    {kUtf8, QStringLiteral("café.txt"), QStringLiteral("+utf-8 two\n")},
    {kNewline, QStringLiteral("new\\nline.txt"), QStringLiteral("+newline five\n")},
};

// Returns once the sheet has either a repository or an error and is idle, so a failed load does
// not use up the whole wait. Callers must assert repository() before going on. The default
// callback drops the review text.
std::unique_ptr<GitReview> opened(const Repo& repo, GitReview::OnReview onReview = [](const QString&) {})
{
    auto view = std::make_unique<GitReview>(repo.path(), false, std::move(onReview));
    view->resize(860, 560);
    view->show();
    EXPECT_TRUE(pumpUntil(
        [&] { return (view->repository() || view->error()) && !view->isWorking() && !view->isLoadingDiff(); }, 60000));
    return view;
}

// Needed after each click that runs Git, since the action and the reload of the diff both have to
// finish before the state can be compared.
bool settled(const GitReview& view)
{
    return pumpUntil([&] { return !view.isWorking() && !view.isLoadingDiff(); }, 60000);
}

// Sends a real mouse click to the centre, which a disabled button ignores, so callers check
// isEnabled() first where that matters. ASSERT macros need a function returning void, and a
// failure here leaves this helper, not the test.
void click(QWidget* widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
}

// Focuses the file by its row's button, as the user does.
void open(GitReview& view, const QByteArray& name)
{
    // Rows are found through their checkbox, keyed by the decoded name. The focus button is then
    // its sibling in the same row, since its object name alone would match any row.
    QCheckBox* check = view.checkBox(rawname::decoded(name));
    ASSERT_TRUE(check);
    click(check->parentWidget()->findChild<QPushButton*>(QStringLiteral("FocusFile")));
    ASSERT_TRUE(settled(view));
    ASSERT_EQ(view.focused(), rawname::decoded(name));
}

TEST(RawNameReviewSheet, EachNameHasItsOwnRowShownEscaped)
{
    Repo repo;
    repo.makeFixture();
    const auto view = opened(repo);
    ASSERT_TRUE(view->repository()) << view->error().value_or(QString()).toStdString();
    // As many rows as names means that no two files were merged and none was dropped.
    EXPECT_EQ(view->findChildren<QWidget*>(QStringLiteral("ReviewFileRow")).size(), qsizetype(std::size(kNames)));
    for (const Named& named : kNames) {
        SCOPED_TRACE(named.shown.toStdString());
        QCheckBox* check = view->checkBox(rawname::decoded(named.name));
        ASSERT_TRUE(check);
        EXPECT_EQ(check->accessibleName(), QStringLiteral("选择 ") + rawname::readable(rawname::decoded(named.name)));
        const auto* label = check->parentWidget()->findChild<ElidedLabel*>();
        ASSERT_TRUE(label);
        EXPECT_EQ(label->fullText(), named.shown);
        // fullText() is the whole name and text() is what the label draws, possibly shortened. The
        // drawn text must not contain a line break or an invisible character either.
        EXPECT_FALSE(text::hasInvisibleOrBreaking(label->text()));

        // Its diff is its own file's, under its own title.
        open(*view, named.name);
        const auto* title = view->patchView()->findChild<ElidedLabel*>(QStringLiteral("PatchPath"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->fullText(), named.shown);
        ASSERT_EQ(view->sections().size(), 1);
        EXPECT_FALSE(view->patchView()->findChildren<QWidget*>(QStringLiteral("HunkBlock")).isEmpty())
            << "reviewed line by line";
        // value(0) gives an empty hunk when there is none, so the next check fails with a message
        // instead of reading out of range.
        const QString body = view->sections().front().hunks.value(0).body;
        EXPECT_TRUE(body.contains(named.added)) << body.toStdString();
    }
}

TEST(RawNameReviewSheet, StageAndUnstageActOnTheCheckedNameAlone)
{
    Repo repo;
    repo.makeFixture();
    // The baseline for each round. Every file is staged and unstaged again, so the status must
    // return to exactly this.
    const QMap<QByteArray, QByteArray> before = repo.status();
    const auto view = opened(repo);
    ASSERT_TRUE(view->repository());
    for (const Named& named : kNames) {
        SCOPED_TRACE(named.shown.toStdString());
        const QString path = rawname::decoded(named.name);
        click(view->checkBox(path));
        ASSERT_EQ(view->selected(), QSet<QString>{path});
        ASSERT_TRUE(view->stageButton()->isEnabled());
        click(view->stageButton());
        ASSERT_TRUE(settled(*view));
        EXPECT_FALSE(view->error()) << view->error().value_or(QString()).toStdString();
        QMap<QByteArray, QByteArray> expected = before;
        expected[named.name] = before.value(named.name) == "??" ? "A " : "M ";
        EXPECT_EQ(repo.status(), expected);
        EXPECT_EQ(view->selected(), QSet<QString>{path}) << "still listed, still checked";

        ASSERT_TRUE(view->unstageButton()->isEnabled());
        click(view->unstageButton());
        ASSERT_TRUE(settled(*view));
        EXPECT_EQ(repo.status(), before);
        // Unchecks the file, otherwise the next round would have two names selected and stage
        // both.
        click(view->checkBox(path));
        ASSERT_TRUE(view->selected().isEmpty());
    }
}

TEST(RawNameReviewSheet, AHunkIsStagedAndCommentedOnForItsOwnFile)
{
    Repo repo;
    repo.makeFixture();
    QStringList handed;
    const auto view = opened(repo, [&](const QString& text) { handed.append(text); });
    ASSERT_TRUE(view->repository());
    for (const QByteArray& name : {kLatin1, kNewline}) {
        SCOPED_TRACE(name.toHex().toStdString());
        open(*view, name);
        auto* apply = view->patchView()->findChild<QPushButton*>(QStringLiteral("ApplyHunk"));
        ASSERT_TRUE(apply) << "a working-tree hunk of this file can be staged";
        click(apply);
        ASSERT_TRUE(settled(*view));
        EXPECT_FALSE(view->error()) << view->error().value_or(QString()).toStdString();
        EXPECT_EQ(repo.names({QStringLiteral("diff"), QStringLiteral("--cached")}), QList<QByteArray>{name});
        // Staging one hunk leaves the first file with another change in the working tree, hence
        // "MM". The second file has nothing left there, hence "M ".
        EXPECT_EQ(repo.status().value(name), name == kLatin1 ? QByteArray("MM") : QByteArray("M "));

        // Back out of the index through the staged side's hunk.
        ASSERT_FALSE(view->sections().isEmpty());
        // The staged side comes first once there is one, so the first ApplyHunk button found now
        // takes the hunk out of the index. Emptying the index also lets the next file start from
        // the same state.
        ASSERT_EQ(view->sections().front().side, GitPatchSide::index);
        click(view->patchView()->findChild<QPushButton*>(QStringLiteral("ApplyHunk")));
        ASSERT_TRUE(settled(*view));
        EXPECT_TRUE(repo.names({QStringLiteral("diff"), QStringLiteral("--cached")}).isEmpty());
    }

    // An inline comment names the file as the sheet shows it.
    open(*view, kLatin1);
    // Copied by value, so it stays usable whatever the view does with its own sections.
    const GitPatchSection section = view->sections().front();
    view->patchView()->openComment(section, section.hunks.front());
    GitCommentEditor* editor = view->patchView()->commentEditor();
    ASSERT_TRUE(editor);
    QListWidget* list = editor->lineList();
    ASSERT_GE(list->count(), 2);
    QListWidgetItem* added = list->item(1);
    // List items are not widgets, so the click goes to the viewport at the middle of the item's
    // rectangle. Waiting for the row's widget makes sure the list has been filled in first.
    ASSERT_TRUE(pumpUntil([&] { return list->itemWidget(added) != nullptr; }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(added).center());
    ASSERT_TRUE(editor->selectedLine());
    editor->commentField()->setPlainText(QStringLiteral("改名"));
    click(editor->submitButton());
    ASSERT_EQ(handed.size(), 1);
    // The path is the repository root in readable form plus the escaped file name, followed by the
    // side, the line number in the new file and the text of the line.
    EXPECT_TRUE(handed.first().contains(QStringLiteral("\n\n文件 ") + rawname::readable(view->repository()->root) +
                                        QStringLiteral("/caf\\xe9.txt\n差异 工作树 · 新文件第 2 行\n该行 latin-1 two\n")))
        << handed.first().toStdString();
    // The decoded form used as a key inside the sheet must not reach the chat; only the escaped
    // one may.
    EXPECT_FALSE(rawname::hasRawBytes(handed.first()));
}

}  // namespace
