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
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>

namespace {

// Puts the review widget over repositories with extreme sizes or awkward names and checks that it
// builds little at first, yet loses nothing it was given. The table of shapes feeds one
// parametrised test that counts rows, hunks and cut marks; separate tests cover names, the comment
// editor, reaching far items by scrolling, and how long the event loop is held up. opened()
// returns a view whose first load has ended, and from then on tests must pump events, because rows
// and hunks are built as they come near the viewport. Results of staging are read from git itself,
// not from the view.
struct Repo : projecttest::Folder {
    Repo() { git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}); }
    void commitAll() const
    {
        git({QStringLiteral("add"), QStringLiteral("-A")});
        git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
    }
};

// Line n holds the number n, so tests can derive contents from positions: numbered(3, "x") gives
// "1x", "2x" and "3x", each ended by a line break.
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
    qsizetype rows = 0;       // file rows built at once, the others waiting as stand-ins
    QString rowsCut;          // the line under the rows, empty when none
    qsizetype hunks = 0;      // hunk places of the focused file: blocks built and stand-ins
    // The last code block's text ends so; empty when none is looked at.
    QString codeEnds;
};

struct Shape {
    const char* name;
    // Receives a freshly initialised, empty repository. As a function it creates its files when
    // the test runs, not when the table is set up.
    std::function<void(Repo&)> make;
    Expected expected;
};

// base.txt is committed first, so just the count new files show up as changes. Four padded digits
// make the order by name equal to the order by number up to 9999. The expected counts need the
// files listed one by one, not the folder u as one entry.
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
     {12, 12, {}, 1, {}}},
    {"more untracked files than the rows shown",
     [](Repo& repo) { untracked(repo, int(GitReview::kFirstRows) + 257); },
     {GitReview::kFirstRows + 257, GitReview::kFirstRows, {}, 1, {}}},
    {"a listing cut at the output limit",
     [](Repo& repo) {
         // Names of 129 characters fill the listing quickly: 721 records take 721 × 133 = 95,893
         // bytes, and one more would reach 96,026. As the rest is cut off, the number of missing
         // files is unknown and the line can just say "at least 1".
         repo.write(QStringLiteral("base.txt"), "base\n");
         repo.commitAll();
         const QString stem = QString(120, QLatin1Char('n'));
         for (int i = 0; i < 900; ++i)
             repo.write(QStringLiteral("%1-%2.txt").arg(stem).arg(i, 4, 10, QLatin1Char('0')), "x\n");
     },
     // 96,000 bytes hold 721 records of 133 bytes.
     {721, GitReview::kFirstRows, QStringLiteral("… 另有至少 1 项未列出"), 1, {}}},
    {"a one-line minified file of 5 MB changed",
     [](Repo& repo) {
         // The file has no line break, so its diff is one removed and one added line of 5 MB each.
         // The output is cut within such a line, and no hunk block is expected.
         repo.write(QStringLiteral("min.js"), QByteArray(5'000'000, 'a'));
         repo.commitAll();
         repo.write(QStringLiteral("min.js"), QByteArray(5'000'000, 'b'));
     },
     // Cut by the runner, so shown as text: its long line cut with "…", then the runner's mark.
     {1, 1, {}, 0, QStringLiteral("…\n（其余输出已截断）")}},
    {"a diff of 100,000 lines",
     [](Repo& repo) {
         // The suffix alters all lines, so git has 100,000 removed and 100,000 added lines to
         // report. Again no hunk block is expected.
         repo.write(QStringLiteral("big.txt"), numbered(100'000));
         repo.commitAll();
         repo.write(QStringLiteral("big.txt"), numbered(100'000, "x"));
     },
     {1, 1, {}, 0, {}}},
    {"a diff of 1,250 hunks",
     [](Repo& repo) {
         repo.write(QStringLiteral("h.txt"), numbered(10'000));
         repo.commitAll();
         QByteArray changed;
         // Changing each eighth line gives 10,000 / 8 = 1,250 edits. Between two edits lie seven
         // unchanged lines, one more than the six that two contexts of three lines cover, so git
         // does not join neighbouring hunks.
         for (int i = 1; i <= 10'000; ++i)
             changed += QByteArray::number(i) + (i % 8 == 0 ? "x\n" : "\n");
         repo.write(QStringLiteral("h.txt"), changed);
     },
     {1, 1, {}, 1250, {}}},
    {"one hunk of 5,000 added lines",
     [](Repo& repo) {
         repo.write(QStringLiteral("base.txt"), "base\n");
         repo.commitAll();
         // Left uncommitted, so the whole file counts as added and forms a single hunk.
         repo.write(QStringLiteral("long.txt"), numbered(5'000));
     },
     {1, 1, {}, 1, {}}},
    {"a binary file with a text name",
     [](Repo& repo) {
         // Zero bytes make git treat the content as binary whatever the file is called. Its diff
         // is then one sentence ending in "differ", with no hunk.
         QByteArray bytes(4096, '\0');
         repo.write(QStringLiteral("data.txt"), bytes);
         repo.commitAll();
         bytes[7] = '\1';
         repo.write(QStringLiteral("data.txt"), bytes);
     },
     {1, 1, {}, 0, QStringLiteral("differ")}},
};

// Runs its test once for each entry of the table, with a repository of its own every time.
class HostileRepositoryReview : public testing::TestWithParam<Shape> {};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Shape.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << shape.name;
}

// Also returns when the load ended in an error, so callers assert the repository themselves. The
// wait may take a minute because some repositories are large. EXPECT is used since ASSERT cannot
// return from a function with a result.
std::unique_ptr<GitReview> opened(const QString& folder, GitReview::OnReview onReview = [](const QString&) {})
{
    auto view = std::make_unique<GitReview>(folder, true, std::move(onReview));
    view->resize(860, 560);
    view->show();
    EXPECT_TRUE(pumpUntil(
        [&] { return (view->repository() || view->error()) && !view->isWorking() && !view->isLoadingDiff(); }, 60000));
    return view;
}

// Blocks built plus the stand-ins of hunks not built yet.
qsizetype hunkPlaces(const GitPatchView* patch)
{
    qsizetype places = patch->findChildren<QWidget*>(QStringLiteral("HunkBlock")).size();
    const QWidget* content = patch->scrollArea() ? patch->scrollArea()->widget() : nullptr;
    for (const QWidget* pending : patch->findChildren<QWidget*>(QStringLiteral("PendingPiece")))
        places += pending->isVisibleTo(content) && pending->parentWidget() == content ? 1 : 0;
    return places;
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
    // The label may be absent when no rows are cut; that case compares as an empty string.
    const auto* rowsCut = view->findChild<QLabel*>(QStringLiteral("RowsCut"));
    EXPECT_EQ(rowsCut ? rowsCut->text() : QString(), shape.expected.rowsCut);
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("TruncatedNote"))->isVisibleTo(view.get()),
              view->repository()->truncated);

    ASSERT_TRUE(view->patchView());
    EXPECT_EQ(hunkPlaces(view->patchView()), shape.expected.hunks);
    EXPECT_LE(view->patchView()->findChildren<QWidget*>(QStringLiteral("HunkBlock")).size(), 200)
        << "blocks out of view wait";
    // The sections keep every hunk: staging and reviewing act on what git gave.
    qsizetype hunks = 0;
    // Sums the hunks in the data, not in the widgets. At least the expected number must be there,
    // so hunks whose blocks are not yet built are still present for staging.
    for (const GitPatchSection& section : view->sections())
        hunks += section.hunks.size();
    EXPECT_GE(hunks, shape.expected.hunks);

    for (const QLabel* code : view->patchView()->findChildren<QLabel*>(QStringLiteral("CodeText"))) {
        EXPECT_LE(code->text().count(QLatin1Char('\n')), reviewwidgets::kCodeLines);
        // The one extra character is the "…" that marks a shortened line.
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
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // and they must be unique. Each run of other characters becomes one
                             // underscore: "a diff of 1,250 hunks" turns into
                             // "a_diff_of_1_250_hunks".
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
    // Each folder name has 246 or 247 characters, below the usual limit of 255. Sixteen of them
    // with their slashes and the file name make 3,963 characters, which leaves some room for the
    // temporary folder within Linux's path limit of 4,096.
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
    // Both lists are sorted because the order is not the point here. Equality still catches a name
    // listed twice, or one split at its line break into two entries.
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected) << "one row each, parsed whole";

    for (const QString& name : names) {
        // The trace itself is escaped and cut to 40 characters, so a failure does not send control
        // characters to the terminal.
        SCOPED_TRACE(text::escapedLayoutControls(name.left(40)).toStdString());
        // Found by the raw name: the escaped form is for display, while the real path stays the
        // key.
        ASSERT_TRUE(view->checkBox(name));
        const QWidget* row = view->checkBox(name)->parentWidget();
        const auto* label = row->findChild<ElidedLabel*>();
        ASSERT_TRUE(label);
        EXPECT_FALSE(text::hasInvisibleOrBreaking(label->text())) << label->text().toStdString();
        // fullText() is the whole escaped name, whereas text() may have been shortened to fit the
        // row.
        EXPECT_EQ(label->fullText(), text::escapedLayoutControls(name));
        const auto* button = row->findChild<QPushButton*>(QStringLiteral("FocusFile"));
        // Zero-width spaces are taken out before the check, so they are allowed in the tooltip
        // while other invisible characters still fail.
        EXPECT_FALSE(text::hasInvisibleOrBreaking(button->toolTip().remove(QChar(0x200b))));

        // Loading the diff sends the name back to git, which shows that escaping for display did
        // not alter the path used.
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
TEST(HostileRepositoryComment, TheEditorOffersEveryLineEscapedAndTheLastIsReachedByScrolling)
{
    Repo repo;
    repo.write(QStringLiteral("base.txt"), "base\n");
    repo.commitAll();
    repo.write(QStringLiteral("long.txt"), "\x1b[2Jwiped\n" + numbered(4'999));
    QStringList handed;
    const auto view = opened(repo.path(), [&](const QString& text) { handed.append(text); });
    ASSERT_TRUE(view->patchView());
    ASSERT_EQ(view->sections().size(), 1);
    const GitPatchSection section = view->sections().first();
    ASSERT_EQ(section.hunks.size(), 1);
    view->patchView()->openComment(section, section.hunks.first());
    GitCommentEditor* editor = view->patchView()->commentEditor();
    ASSERT_TRUE(editor);

    QListWidget* list = editor->lineList();
    // The list has an item for each of the lines, although row widgets exist for a small part of
    // them, as checked below.
    ASSERT_EQ(list->count(), 5'000);
    const auto* first = list->itemWidget(list->item(0))->findChild<QLabel*>(QStringLiteral("LineText"));
    ASSERT_TRUE(first);
    EXPECT_FALSE(text::hasInvisibleOrBreaking(first->text()));
    EXPECT_TRUE(first->text().startsWith(QStringLiteral("\\u{001B}[2Jwiped"))) << first->text().toStdString();
    EXPECT_LT(list->findChildren<QWidget*>(QStringLiteral("LineRow")).size(), 200) << "rows out of view wait";

    // Scrolled to the end, the last line is drawn, picked and handed over.
    ASSERT_TRUE(pumpUntil([&] { return list->isVisible(); }));
    // Jumps straight to the end. The widget of the last row appears once events have run, hence
    // the wait before it is used.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QListWidgetItem* last = list->item(list->count() - 1);
    ASSERT_TRUE(pumpUntil([&] { return list->itemWidget(last) != nullptr; }));
    const auto* text = list->itemWidget(last)->findChild<ElidedLabel*>(QStringLiteral("LineText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->fullText(), QStringLiteral("4999"));
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualItemRect(last)));
    // visualItemRect() is in viewport coordinates, so the click has to go to the viewport and not
    // to the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(last).center());
    ASSERT_TRUE(editor->selectedLine());
    EXPECT_EQ(editor->selectedLine()->number, 5'000);
    // The comment mentions 5000 while the commented line reads 4999, so the check at the end
    // cannot be met by the comment's own text.
    editor->commentField()->setPlainText(QStringLiteral("改成 5000"));
    QTest::mouseClick(editor->submitButton(), Qt::LeftButton);
    ASSERT_EQ(handed.size(), 1);
    EXPECT_TRUE(handed.first().contains(QStringLiteral("\n该行 4999\n"))) << handed.first().toStdString();
}

// The 1,250-hunk file of the shapes above.
void manyHunks(Repo& repo, const QString& name = QStringLiteral("h.txt"))
{
    repo.write(name, numbered(10'000));
    // Commits whatever is in the folder, so files meant to stay untracked have to be written after
    // this function has run.
    repo.commitAll();
    QByteArray changed;
    for (int i = 1; i <= 10'000; ++i)
        changed += QByteArray::number(i) + (i % 8 == 0 ? "x\n" : "\n");
    repo.write(name, changed);
}

// Blocks until git has finished, without running the event loop; the view stands still during the
// call.
QString gitOutput(const Repo& repo, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(repo.path());
    process.start(QStringLiteral("/usr/bin/git"), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// True as soon as a part of the widget lies in the viewport. Null gives false, so callers can pass
// the result of a lookup for a row or hunk that is not built yet.
bool touchesView(const QScrollArea* area, const QWidget* widget)
{
    return widget && widget->isVisible() &&
           area->viewport()->rect().intersects(QRect(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size()));
}

// Scrolls a page at a time, as the bar's track would, until reached holds; near holds first, from there on
// a line at a time, as the wheel would.
bool scrollUntil(QScrollArea* area, const std::function<bool()>& reached, const std::function<bool()>& near = {})
{
    QScrollBar* bar = area->verticalScrollBar();
    bool close = false;
    // The bound ends the loop if the content keeps growing or the bar stops moving short of its
    // end.
    for (int step = 0; step < 4000; ++step) {
        pumpUntil([] { return false; }, 5);
        if (reached())
            return true;
        // At step 0 the bar may not have its range yet, and then value and maximum are both zero,
        // which looks like the end. Later it is the true end, where the last pieces get two more
        // seconds to appear.
        if (bar->value() == bar->maximum() && step > 0)
            return pumpUntil(reached, 2000);
        // Stays set once the target has been near, so a later page step cannot carry the view past
        // it.
        close = close || (near && near());
        bar->triggerAction(close ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderPageStepAdd);
    }
    return false;
}

// Stricter than touchesView(): the whole widget has to fit in the viewport, so one that is taller
// than the viewport cannot satisfy it.
bool inView(const QScrollArea* area, const QWidget* widget)
{
    return widget && widget->isVisible() &&
           area->viewport()->rect().contains(QRect(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size()));
}

// The longest stretch the window went without handling its events while it lived.
struct GapGauge {
    // Fires about each millisecond while the event loop runs. Work that blocks the thread delays
    // the next tick, and the delay is what gets measured.
    QTimer ticks;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    GapGauge()
    {
        clock.start();
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [this] {
            // Ticks at 10 ms and 75 ms give a gap of 65. A stall is counted by the first tick
            // after it, so events must run once more before longest is read.
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        ticks.start();
    }
};

TEST(HostileRepositoryReach, TheThreeHundredthFileIsReachedByScrollingCheckedOpenedAndStaged)
{
    Repo repo;
    untracked(repo, 320);
    const auto view = opened(repo.path());
    ASSERT_TRUE(view->repository());
    ASSERT_EQ(view->repository()->changes.size(), 320);
    // Numbering starts at 0, so f0299 is the three hundredth file.
    const QString path = QStringLiteral("u/f0299.txt");
    EXPECT_FALSE(view->checkBox(path)) << "not built before it comes near the view";

    auto* files = view->findChild<QScrollArea*>(QStringLiteral("ReviewFiles"));
    ASSERT_TRUE(files);
    // Pages down until the row shows at all, then moves by single steps until it is entirely
    // visible, as a real click needs.
    ASSERT_TRUE(scrollUntil(
        files, [&] { return inView(files, view->checkBox(path)); },
        [&] { return touchesView(files, view->checkBox(path)); }));
    QCheckBox* check = view->checkBox(path);
    const QWidget* row = check->parentWidget();
    EXPECT_EQ(row->property("path").toString(), path);
    // The rows keep their order and pitch across the groups they were built in.
    const auto top = [&](const QString& name) {
        // Measured against the scrolled content and not the viewport, so the values stay
        // comparable wherever the list is scrolled.
        return view->checkBox(name)->parentWidget()->mapTo(files->widget(), QPoint(0, 0)).y();
    };
    const int pitch = top(QStringLiteral("u/f0001.txt")) - top(QStringLiteral("u/f0000.txt"));
    EXPECT_EQ(top(path) - top(QStringLiteral("u/f0298.txt")), pitch);
    EXPECT_EQ(top(QStringLiteral("u/f0275.txt")) - top(QStringLiteral("u/f0274.txt")), pitch) << "across groups";
    EXPECT_EQ(top(path), 299 * pitch + top(QStringLiteral("u/f0000.txt")));

    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(check->width() / 2, check->height() / 2));
    EXPECT_EQ(view->selected(), QSet<QString>{path});
    QTest::mouseClick(row->findChild<QPushButton*>(QStringLiteral("FocusFile")), Qt::LeftButton);
    // The flag alone could be read while the pane still shows the former file, so the path is
    // checked with it.
    ASSERT_TRUE(pumpUntil([&] { return !view->isLoadingDiff() && view->patchView()->path() == path; }));
    EXPECT_EQ(view->focused(), path);
    EXPECT_FALSE(view->sections().isEmpty());

    ASSERT_TRUE(view->stageButton()->isEnabled());
    QTest::mouseClick(view->stageButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !view->isWorking(); }, 60000));
    // Of 320 untracked files just the checked one may reach the index.
    EXPECT_EQ(gitOutput(repo, {QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-only")}),
              path + QLatin1Char('\n'));
}

TEST(HostileRepositoryReach, TheSixtyFirstHunkIsReachedByScrollingAndStaged)
{
    Repo repo;
    manyHunks(repo);
    const auto view = opened(repo.path());
    ASSERT_TRUE(view->patchView() && view->patchView()->scrollArea());
    ASSERT_EQ(view->sections().size(), 1);
    // A copy, since staging reloads the view and replaces its sections, while the old hunk is
    // still compared afterwards.
    const GitPatchSection section = view->sections().first();
    ASSERT_EQ(section.hunks.size(), 1250);
    // Index 60 is the sixty-first hunk. An anchor joins the side and the hunk's id, and
    // hunkBlock() gives null for it as long as no block is built.
    const HunkAnchor anchor{section.side, section.hunks.at(60).id};
    GitPatchView* patch = view->patchView();
    EXPECT_FALSE(patch->hunkBlock(anchor)) << "not built before it comes near the view";

    ASSERT_TRUE(scrollUntil(
        patch->scrollArea(), [&] { return inView(patch->scrollArea(), patch->hunkBlock(anchor)); },
        [&] { return touchesView(patch->scrollArea(), patch->hunkBlock(anchor)); }));
    QWidget* block = patch->hunkBlock(anchor);
    EXPECT_EQ(block->findChild<QLabel*>(QStringLiteral("HunkPosition"))->text(), section.hunks.at(60).position());
    auto* apply = block->findChild<QPushButton*>(QStringLiteral("ApplyHunk"));
    ASSERT_TRUE(apply && apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !view->isWorking() && !view->isLoadingDiff(); }, 60000));
    const QString staged = gitOutput(repo, {QStringLiteral("diff"), QStringLiteral("--cached")});
    EXPECT_TRUE(staged.contains(QStringLiteral("\n+488x\n"))) << staged.toStdString();
    // A single hunk header in the staged diff shows that no neighbouring hunk came along.
    EXPECT_EQ(staged.count(QStringLiteral("\n@@ ")), 1);

    // The jump menu offers every hunk; the last is built on the jump and lies at the top edge.
    QMenu* menu = view->patchView()->jumpButton()->menu();
    const qsizetype entries = menu->actions().size();
    EXPECT_EQ(entries, 1250) << "the staged hunk and the 1,249 left in the working tree";
    menu->actions().last()->trigger();
    // Fetched again because staging has reloaded the view, so the earlier pointer is not relied
    // on.
    patch = view->patchView();
    const GitPatchSection& working = view->sections().last();
    QWidget* lastBlock = patch->hunkBlock(HunkAnchor{working.side, working.hunks.last().id});
    // Checked without pumping: the jump itself has to build the block. Its position may settle
    // afterwards, which the next line waits for.
    ASSERT_TRUE(lastBlock);
    ASSERT_TRUE(pumpUntil([&] { return inView(patch->scrollArea(), lastBlock); }));
}

TEST(HostileRepositoryReach, EveryLineOfALongHunkIsReachedByScrolling)
{
    Repo repo;
    repo.write(QStringLiteral("base.txt"), "base\n");
    repo.commitAll();
    repo.write(QStringLiteral("long.txt"), numbered(5'000));
    const auto view = opened(repo.path());
    GitPatchView* patch = view->patchView();
    ASSERT_TRUE(patch && patch->scrollArea());
    // Searches anew on each call, as pieces of code are added during scrolling. The leading line
    // break makes the match a whole line, so "+15000" or the like would not do.
    const auto lastLineShown = [&] {
        for (const QLabel* code : patch->findChildren<QLabel*>(QStringLiteral("CodeText")))
            if (code->text().endsWith(QStringLiteral("\n+5000")) && touchesView(patch->scrollArea(), code))
                return true;
        return false;
    };
    EXPECT_FALSE(lastLineShown());
    // No second condition is given, so the scrolling goes by pages all the way; touching the
    // viewport is enough here.
    ASSERT_TRUE(scrollUntil(patch->scrollArea(), lastLineShown));
    // Each piece follows the one before it without a gap or an overlap.
    QList<QLabel*> pieces;
    // Keeps the labels whose parent holds the pieces of a long hunk and leaves other code labels
    // out.
    for (QLabel* code : patch->findChildren<QLabel*>(QStringLiteral("CodeText")))
        if (code->parentWidget()->objectName() == QStringLiteral("CodePieces"))
            pieces.append(code);
    // The header and 5,000 lines make 5,001, which is twelve pieces of 400 and a last one of 201.
    ASSERT_EQ(pieces.size(), 13) << "the header and 5,000 lines in pieces of 400";
    for (qsizetype i = 1; i < pieces.size(); ++i)
        EXPECT_EQ(pieces[i]->y(), pieces[i - 1]->y() + pieces[i - 1]->height()) << i;
    EXPECT_TRUE(pieces.first()->text().startsWith(QStringLiteral("@@ -0,0 +1,5000 @@\n+1\n")));
}

TEST(HostileRepositoryPace, FiftyThousandFilesAndAThousandHunksNeverHoldTheWindow)
{
    Repo repo;
    // Comes before the other files because it commits everything in the folder. The name a.txt
    // sorts ahead of the folder u, so this file is the first change and gets the focus.
    manyHunks(repo, QStringLiteral("a.txt"));
    // Spread over 50 folders of 1,000 files each: file 12345 goes to u/12/f12345.txt.
    for (int i = 0; i < 50'000; ++i)
        repo.write(QStringLiteral("u/%1/f%2.txt").arg(i / 1000).arg(i, 5, 10, QLatin1Char('0')), "x\n");
    // Created before the view, so building it and its whole first load are part of the
    // measurement.
    GapGauge gauge;
    const auto view = opened(repo.path());
    ASSERT_TRUE(view->repository());
    ASSERT_TRUE(view->repository()->truncated);
    ASSERT_EQ(view->focused(), QStringLiteral("a.txt"));
    // value(0) gives an empty section when there is none, so the assertion fails instead of
    // reading past the end.
    ASSERT_EQ(view->sections().value(0).hunks.size(), 1250);
    // Dragged to the ends, both lists fill what comes into view.
    auto* files = view->findChild<QScrollArea*>(QStringLiteral("ReviewFiles"));
    // Set directly, as dragging the bar would, so everything between is skipped and the end has to
    // be filled at once.
    files->verticalScrollBar()->setValue(files->verticalScrollBar()->maximum());
    QScrollArea* hunks = view->patchView()->scrollArea();
    hunks->verticalScrollBar()->setValue(hunks->verticalScrollBar()->maximum() / 2);
    // The last listed change, not the last file on disk, because the listing is cut.
    const QString lastPath = view->repository()->changes.last().path;
    ASSERT_TRUE(pumpUntil([&] { return inView(files, view->checkBox(lastPath)); }, 20000));
    // The maximum is read again, since building hunks in the middle may have altered the height of
    // the content.
    hunks->verticalScrollBar()->setValue(hunks->verticalScrollBar()->maximum());
    // Runs events for half a second so that the hunks at the end get built; this also lets the
    // gauge record any stall from that work.
    pumpUntil([] { return false; }, 500);
    const GitPatchSection& section = view->sections().first();
    EXPECT_TRUE(inView(hunks, view->patchView()->hunkBlock(HunkAnchor{section.side, section.hunks.last().id})));
    EXPECT_LT(gauge.longest, 100) << "ms the window waited";
    std::cout << "longest main-thread gap: " << gauge.longest << " ms\n";
}

}  // namespace
