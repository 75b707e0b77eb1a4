// The git review over repositories whose size or names are meant to hurt the view.
#include "base/Text.h"
#include "base/TextControls.h"
#include "projects/ProjectFixtures.h"
#include "support/EventPump.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/review/GitCommentEditor.h"
#include "ui/review/GitPatchView.h"
#include "ui/review/GitReview.h"
#include "ui/review/ReviewWidgets.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

struct Repo : projecttest::Folder {
    Repo() { git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}); }
    void commitAll() const
    {
        git({QStringLiteral("add"), QStringLiteral("-A")});
        git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
    }
};

QByteArray numbered(int count, const char* suffix = "")
{
    QByteArray out;
    for (int i = 1; i <= count; ++i)
        out += QByteArray::number(i) + suffix + '\n';
    return out;
}

// What the view must show for a repository shape.
struct Expected {
    qsizetype changes = 0;    // listed by git (at least, when the listing is cut)
    qsizetype rows = 0;       // file rows built
    QString rowsCut;          // the line under the rows, empty when none
    qsizetype hunkBlocks = 0; // hunk blocks of the focused file
    QString hunksCut;         // the line under them, empty when none
    // The last code block's text ends so; empty when none is looked at.
    QString codeEnds;
};

struct Shape {
    const char* name;
    std::function<void(Repo&)> make;
    Expected expected;
};

void untracked(Repo& repo, int count)
{
    repo.write(QStringLiteral("base.txt"), "base\n");
    repo.commitAll();
    for (int i = 0; i < count; ++i)
        repo.write(QStringLiteral("u/f%1.txt").arg(i, 4, 10, QLatin1Char('0')), "x\n");
}

const Shape kShapes[] = {
    {"a few untracked files all get rows",
     [](Repo& repo) { untracked(repo, 12); },
     {12, 12, {}, 1, {}, {}}},
    {"more untracked files than the rows shown",
     [](Repo& repo) { untracked(repo, int(GitReview::kShownRows) + 57); },
     {GitReview::kShownRows + 57, GitReview::kShownRows, QStringLiteral("… 另有 57 项未列出"), 1, {}, {}}},
    {"a listing cut at the output limit",
     [](Repo& repo) {
         repo.write(QStringLiteral("base.txt"), "base\n");
         repo.commitAll();
         const QString stem = QString(120, QLatin1Char('n'));
         for (int i = 0; i < 900; ++i)
             repo.write(QStringLiteral("%1-%2.txt").arg(stem).arg(i, 4, 10, QLatin1Char('0')), "x\n");
     },
     // 96,000 bytes hold 721 records of 133 bytes.
     {721, GitReview::kShownRows, GitReview::rowsCutText(721 - GitReview::kShownRows, true), 1, {}, {}}},
    {"a one-line minified file of 5 MB changed",
     [](Repo& repo) {
         repo.write(QStringLiteral("min.js"), QByteArray(5'000'000, 'a'));
         repo.commitAll();
         repo.write(QStringLiteral("min.js"), QByteArray(5'000'000, 'b'));
     },
     // Cut by the runner, so shown as text: its long line cut with "…", then the runner's mark.
     {1, 1, {}, 0, {}, QStringLiteral("…\n（其余输出已截断）")}},
    {"a diff of 100,000 lines",
     [](Repo& repo) {
         repo.write(QStringLiteral("big.txt"), numbered(100'000));
         repo.commitAll();
         repo.write(QStringLiteral("big.txt"), numbered(100'000, "x"));
     },
     {1, 1, {}, 0, {}, QStringLiteral(" 行未显示")}},
    {"a diff of 1,250 hunks",
     [](Repo& repo) {
         repo.write(QStringLiteral("h.txt"), numbered(10'000));
         repo.commitAll();
         QByteArray changed;
         for (int i = 1; i <= 10'000; ++i)
             changed += QByteArray::number(i) + (i % 8 == 0 ? "x\n" : "\n");
         repo.write(QStringLiteral("h.txt"), changed);
     },
     {1, 1, {}, GitPatchView::kShownHunks, GitPatchView::hunksCutText(1250 - GitPatchView::kShownHunks), {}}},
    {"one hunk of 5,000 added lines",
     [](Repo& repo) {
         repo.write(QStringLiteral("base.txt"), "base\n");
         repo.commitAll();
         repo.write(QStringLiteral("long.txt"), numbered(5'000));
     },
     // The hunk's header and 5,000 lines, 400 of them shown.
     {1, 1, {}, 1, {}, QStringLiteral("… 另有 4601 行未显示")}},
    {"a binary file with a text name",
     [](Repo& repo) {
         QByteArray bytes(4096, '\0');
         repo.write(QStringLiteral("data.txt"), bytes);
         repo.commitAll();
         bytes[7] = '\1';
         repo.write(QStringLiteral("data.txt"), bytes);
     },
     {1, 1, {}, 0, {}, QStringLiteral("differ")}},
};

class HostileRepositoryReview : public testing::TestWithParam<Shape> {};

void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << shape.name;
}

std::unique_ptr<GitReview> opened(const QString& folder)
{
    auto view = std::make_unique<GitReview>(folder, true, [](const QString&) {});
    view->resize(860, 560);
    view->show();
    EXPECT_TRUE(pumpUntil(
        [&] { return (view->repository() || view->error()) && !view->isWorking() && !view->isLoadingDiff(); }, 60000));
    return view;
}

TEST_P(HostileRepositoryReview, TheViewBuildsWhatItShowsAndCountsWhatItCut)
{
    const Shape& shape = GetParam();
    Repo repo;
    shape.make(repo);
    const auto view = opened(repo.path());
    ASSERT_TRUE(view->repository()) << view->error().value_or(QString()).toStdString();
    EXPECT_EQ(view->repository()->changes.size(), shape.expected.changes);
    EXPECT_EQ(view->findChildren<QWidget*>(QStringLiteral("ReviewFileRow")).size(), shape.expected.rows);
    const auto* rowsCut = view->findChild<QLabel*>(QStringLiteral("RowsCut"));
    EXPECT_EQ(rowsCut ? rowsCut->text() : QString(), shape.expected.rowsCut);
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("TruncatedNote"))->isVisibleTo(view.get()),
              view->repository()->truncated);

    ASSERT_TRUE(view->patchView());
    EXPECT_EQ(view->patchView()->findChildren<QWidget*>(QStringLiteral("HunkBlock")).size(), shape.expected.hunkBlocks);
    const auto* hunksCut = view->patchView()->findChild<QLabel*>(QStringLiteral("HunksCut"));
    EXPECT_EQ(hunksCut ? hunksCut->text() : QString(), shape.expected.hunksCut);
    // The sections keep every hunk: staging and reviewing act on what git gave.
    qsizetype hunks = 0;
    for (const GitPatchSection& section : view->sections())
        hunks += section.hunks.size();
    EXPECT_GE(hunks, shape.expected.hunkBlocks);

    for (const QLabel* code : view->patchView()->findChildren<QLabel*>(QStringLiteral("CodeText"))) {
        EXPECT_LE(code->text().count(QLatin1Char('\n')), reviewwidgets::kCodeLines);
        for (QStringView line : QStringView(code->text()).split(QLatin1Char('\n')))
            EXPECT_LE(line.size(), reviewwidgets::kCodeLineCharacters + 1);
    }
    if (!shape.expected.codeEnds.isEmpty()) {
        const QList<QLabel*> codes = view->patchView()->findChildren<QLabel*>(QStringLiteral("CodeText"));
        ASSERT_FALSE(codes.isEmpty());
        const QString last = codes.last()->text();
        EXPECT_TRUE(last.endsWith(shape.expected.codeEnds))
            << last.right(80).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostileRepositoryReview, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
                             return name.toStdString();
                         });

// Names that carry a line break, a tab, a quote, a terminal escape, a reordering mark or 4,000 characters.
TEST(HostileRepositoryNames, EveryNameIsListedOnceAndDrawnWithoutItsControlCharacters)
{
    Repo repo;
    repo.write(QStringLiteral("base.txt"), "base\n");
    repo.commitAll();
    QString deep;
    for (int i = 0; i < 16; ++i)
        deep += QString(245, QLatin1Char('d')) + QString::number(i) + QLatin1Char('/');
    const QStringList names{QStringLiteral("new\nline.txt"),     QStringLiteral("tab\there.txt"),
                            QStringLiteral("quo\"te.txt"),        QStringLiteral("esc\x1b[31mred\x1b[0m.txt"),
                            QStringLiteral("bidi\u202etxt.exe"), deep + QStringLiteral("f.txt")};
    for (const QString& name : names)
        repo.write(name, "x\n");
    const auto view = opened(repo.path());
    ASSERT_TRUE(view->repository()) << view->error().value_or(QString()).toStdString();

    QStringList listed;
    for (const GitChange& change : view->repository()->changes)
        listed.append(change.path);
    QStringList expected = names;
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected) << "one row each, parsed whole";

    for (const QString& name : names) {
        SCOPED_TRACE(text::escapedLayoutControls(name.left(40)).toStdString());
        ASSERT_TRUE(view->checkBox(name));
        const QWidget* row = view->checkBox(name)->parentWidget();
        const auto* label = row->findChild<ElidedLabel*>();
        ASSERT_TRUE(label);
        EXPECT_FALSE(text::hasInvisibleOrBreaking(label->text())) << label->text().toStdString();
        EXPECT_EQ(label->fullText(), text::escapedLayoutControls(name));
        const auto* button = row->findChild<QPushButton*>(QStringLiteral("FocusFile"));
        EXPECT_FALSE(text::hasInvisibleOrBreaking(button->toolTip().remove(QChar(0x200b))));

        view->focus(name);
        ASSERT_TRUE(pumpUntil([&] { return !view->isLoadingDiff(); }));
        const auto* title = view->patchView()->findChild<ElidedLabel*>(QStringLiteral("PatchPath"));
        ASSERT_TRUE(title);
        EXPECT_FALSE(text::hasInvisibleOrBreaking(title->text()));
        EXPECT_FALSE(view->sections().isEmpty()) << "the diff of the very file";
    }
}

}  // namespace

namespace {

// A hunk of thousands of changed lines, one of them with a terminal escape, offered to an inline comment.
TEST(HostileRepositoryComment, TheEditorOffersTheFirstLinesEscapedAndCountsTheRest)
{
    Repo repo;
    repo.write(QStringLiteral("base.txt"), "base\n");
    repo.commitAll();
    repo.write(QStringLiteral("long.txt"), "\x1b[2Jwiped\n" + numbered(4'999));
    const auto view = opened(repo.path());
    ASSERT_TRUE(view->patchView());
    ASSERT_EQ(view->sections().size(), 1);
    const GitPatchSection section = view->sections().first();
    ASSERT_EQ(section.hunks.size(), 1);
    view->patchView()->openComment(section, section.hunks.first());
    GitCommentEditor* editor = view->patchView()->commentEditor();
    ASSERT_TRUE(editor);

    QListWidget* list = editor->lineList();
    ASSERT_EQ(list->count(), GitCommentEditor::kListedLines + 1);
    const QListWidgetItem* rest = list->item(list->count() - 1);
    EXPECT_EQ(rest->text(), GitCommentEditor::linesCutText(5'000 - GitCommentEditor::kListedLines));
    EXPECT_FALSE(rest->flags() & Qt::ItemIsSelectable);
    const auto* first = list->itemWidget(list->item(0))->findChild<QLabel*>(QStringLiteral("LineText"));
    ASSERT_TRUE(first);
    EXPECT_FALSE(text::hasInvisibleOrBreaking(first->text()));
    EXPECT_TRUE(first->text().startsWith(QStringLiteral("\\u{001B}[2Jwiped"))) << first->text().toStdString();

    // The last line offered is still the one handed over.
    list->setCurrentRow(int(GitCommentEditor::kListedLines) - 1);
    ASSERT_TRUE(editor->selectedLine());
    EXPECT_EQ(editor->selectedLine()->number, GitCommentEditor::kListedLines);
    editor->close();
}

}  // namespace
