// The workbench of one run: tabs over the selected file's document, a
// rollback recorded in the workbench and the strip, requests and lenses.
#include "../UiTestSupport.h"

#include "ui/inspector/InspectorWorkbench.h"
#include "ui/inspector/WorkbenchModeBar.h"
#include "ui/inspector/WorkbenchReviewPane.h"
#include "ui/inspector/WorkbenchStatusStrip.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using uitest::settle;

// Plain answers for files with a complete snapshot inside the roots.
InspectorFileRules plainRules()
{
    InspectorFileRules rules;
    // Turns a candidate's operations into items. An operation without a preview gives none, and
    // url stays unset, so canRollback below is false for these items.
    rules.itemsOf = [](const QList<ChatOperation>& operations) {
        QList<InspectorFileItem> items;
        for (const ChatOperation& operation : operations) {
            if (!operation.codePreview)
                continue;
            InspectorFileItem item;
            item.preview = *operation.codePreview;
            item.state = operation.state;
            item.filePath = operation.codePreview->fileName;
            items.append(item);
        }
        return items;
    };
    // Falls back to the first item when no path is given or none matches, and to nothing only for
    // an empty list. With a and b and no path, a is shown.
    rules.selected = [](const QList<InspectorFileItem>& items, const std::optional<QString>& path)
        -> std::optional<InspectorFileItem> {
        for (const InspectorFileItem& item : items)
            if (path && InspectorFileRules::key(item) == *path)
                return item;
        return items.isEmpty() ? std::nullopt : std::optional<InspectorFileItem>(items.first());
    };
    rules.icon = [](const InspectorFileItem&) { return QStringLiteral("doc.text"); };
    rules.isNew = [](const InspectorFileItem& item) { return item.preview.createdNewFile.value_or(false); };
    rules.canRollback = [](const InspectorFileItem& item, const QList<QUrl>& roots) {
        // Needs all three: a root, a URL and a full snapshot. Whether the file lies inside a root
        // is not looked at.
        return !roots.isEmpty() && item.url && item.preview.isFileSnapshot.value_or(false);
    };
    // Answers with the URL without asking the disk, so paths such as /p/app.js need not exist.
    rules.existingFile = [](const InspectorFileItem& item) { return item.url; };
    // With no preview file and no wish for one, the documents here open on their code.
    rules.previewFile = [](const InspectorFileItem&, const QList<QUrl>&) { return std::optional<QUrl>(); };
    rules.prefersPreview = [](const InspectorFileItem&, const QList<QUrl>&) { return false; };
    return rules;
}

// An applied new file that meets every condition of canRollback, described without touching the
// disk. The tests find its tab by the full path, not by the bare name stored in filePath.
InspectorFileItem file(const QString& path)
{
    InspectorFileItem item;
    item.preview = OperationCodePreview::makeWrite(QFileInfo(path).fileName(), path, QStringLiteral("x\n"));
    item.preview.isFileSnapshot = true;
    item.preview.createdNewFile = true;
    item.state = ChatOperation::State::applied;
    item.url = QUrl::fromLocalFile(path);
    item.filePath = QFileInfo(path).fileName();
    return item;
}

// Drives a whole workbench with the plain rules. make() builds and shows it, inputs() describes a
// run under /p, and each apply() hands over a complete new state. tests is declared before
// workbench and so is destroyed after it.
class InspectorWorkbenchTest : public ::testing::Test {
protected:
    // May be called more than once in a test; the assignment destroys the previous workbench, so
    // nothing of its layout carries over.
    void make(InspectorDocument::Actions document = {})
    {
        InspectorWorkbench::Actions actions;
        actions.select = [this](std::optional<QString> path) { selected = path; };
        actions.document = document;
        workbench = std::make_unique<InspectorWorkbench>(tests, nullptr, plainRules(), actions, SkinPalette::classic());
        workbench->resize(640, 520);
        workbench->show();
    }
    // The selected path stays unset, so the rules pick the first item unless a test names one.
    // Each call makes a run from a fresh UUID; a test that needs the same run again has to keep
    // the Inputs value and apply that.
    InspectorWorkbench::Inputs inputs(QList<InspectorFileItem> items)
    {
        InspectorWorkbench::Inputs in;
        in.items = std::move(items);
        in.roots = {QUrl::fromLocalFile(QStringLiteral("/p"))};
        in.projectFolder = QUrl::fromLocalFile(QStringLiteral("/p"));
        in.run = Run::make(QUuid::createUuid(), {}, {});
        return in;
    }

    StudioTestRuns tests;
    // Last path the workbench reported through select. It is only recorded here and not fed back,
    // so a test that wants a selection in its next inputs sets selectedPath itself.
    std::optional<QString> selected;
    std::unique_ptr<InspectorWorkbench> workbench;
};

TEST_F(InspectorWorkbenchTest, ARollbackMarksTheFileAndCountsTheSnapshotsLeft)
{
    InspectorDocument::Actions document;
    // The item is taken by value, so the coroutine frame owns it and the name stays valid however
    // late the body runs.
    document.rollback = [](InspectorFileItem item, QList<QUrl>) -> QCoro::Task<QString> {
        co_return QStringLiteral("已回退 ") + item.preview.fileName;
    };
    make(document);
    const InspectorFileItem a = file(QStringLiteral("/p/index.html")), b = file(QStringLiteral("/p/app.js"));
    workbench->apply(inputs({a, b}));
    settle();
    WorkbenchReviewPane* review = workbench->reviewPane();
    EXPECT_EQ(review->tabKeys(), (QStringList{QStringLiteral("/p/index.html"), QStringLiteral("/p/app.js")}));
    EXPECT_EQ(workbench->modeBar()->badge(StudioMode::review)->text(), QStringLiteral("2"));
    EXPECT_EQ(workbench->statusStrip()->status().snapshotText, QStringLiteral("快照保护已开启"));
    ASSERT_TRUE(review->document());
    // No path was given, so the first file is the selected one.
    EXPECT_TRUE(review->tab(QStringLiteral("/p/index.html"))->isChecked());

    // A click must do three things: report the path, uncheck the old tab and bring up the document
    // that is rolled back below.
    review->tab(QStringLiteral("/p/app.js"))->click();
    settle();
    EXPECT_EQ(selected, QStringLiteral("/p/app.js"));
    EXPECT_FALSE(review->tab(QStringLiteral("/p/index.html"))->isChecked());
    review->tab(QStringLiteral("/p/app.js"))->click();
    settle();
    EXPECT_TRUE(review->tab(QStringLiteral("/p/app.js"))->isChecked()) << "the shown tab stays checked when clicked again";
    ASSERT_TRUE(review->document()->offersRollback());
    // Works on the document of app.js, the tab clicked last, so index.html keeps its snapshot.
    review->document()->rollback();
    settle();
    ASSERT_TRUE(workbench->notice()) << "without a workspace the workbench shows the message itself";
    EXPECT_EQ(workbench->notice()->informativeText(), QStringLiteral("已回退 app.js"));
    // The rules would still allow a rollback of this item, so it is the recorded key that must
    // withdraw the control.
    EXPECT_TRUE(workbench->model().rolledBack.contains(QStringLiteral("/p/app.js")));
    EXPECT_FALSE(review->document()->offersRollback());
    // Two snapshots less the one just used leaves one.
    EXPECT_EQ(workbench->statusStrip()->status().snapshotText, QStringLiteral("1 个快照可用"));
    ASSERT_TRUE(workbench->model().scope());
    EXPECT_TRUE(tests.lastRollback().contains(*workbench->model().scope())) << "the scope asks for a new test";
    // The picture is for looking at; nothing checks it or whether it was saved.
    workbench->grab().save(uitest::grabFolder() + QStringLiteral("/inspector-workbench.png"));
}

// A streamed write's tab shows the counts of the text so far; the other
// tabs are left as they are, and the selection and the scroll stay.
TEST_F(InspectorWorkbenchTest, AStreamedWriteUpdatesOnlyItsOwnTab)
{
    make();
    const InspectorFileItem a = file(QStringLiteral("/p/a.js"));
    InspectorFileItem live = file(QStringLiteral("/p/b.js"));
    live.state = ChatOperation::State::draft;
    live.isLiveStreaming = true;
    workbench->apply(inputs({a, live}));
    settle();
    WorkbenchReviewPane* review = workbench->reviewPane();
    // QPointer turns null when the button is deleted, so the comparison after the loop also
    // catches a new tab that happens to get the old address.
    const QPointer<QAbstractButton> kept = review->tab(QStringLiteral("/p/a.js"));
    review->tab(QStringLiteral("/p/b.js"))->click();
    settle();
    // Joins the texts of a tab's labels that are not empty. The tab is looked up on each call, so
    // the result is right even if the button was replaced.
    auto counts = [&](const QString& key) {
        const QList<QLabel*> labels = review->tab(key)->findChildren<QLabel*>();
        QStringList texts;
        for (const QLabel* label : labels)
            if (!label->text().isEmpty())
                texts.append(label->text());
        return texts.join(u' ');
    };
    const QString before = counts(QStringLiteral("/p/a.js"));
    // file() starts with one line, and each round records a longer text for the same path: three
    // lines must show "+3". Replacing the whole preview also drops the snapshot flags that file()
    // had set.
    for (int lines = 2; lines <= 4; ++lines) {
        live.preview = OperationCodePreview::makeWrite(QStringLiteral("b.js"), QStringLiteral("/p/b.js"),
                                                       QStringLiteral("x\n").repeated(lines));
        InspectorWorkbench::Inputs next = inputs({a, live});
        // Names the streamed file, since without a path the rules would go back to the first item,
        // a.js.
        next.selectedPath = QStringLiteral("/p/b.js");
        workbench->apply(next);
        settle();
        EXPECT_TRUE(counts(QStringLiteral("/p/b.js")).contains(QStringLiteral("+%1").arg(lines))) << lines;
        EXPECT_TRUE(review->tab(QStringLiteral("/p/b.js"))->isChecked()) << lines;
    }
    EXPECT_EQ(review->tab(QStringLiteral("/p/a.js")), kept.data()) << "an unchanged tab is not made again";
    EXPECT_EQ(counts(QStringLiteral("/p/a.js")), before);
    EXPECT_EQ(review->tabKeys(), (QStringList{QStringLiteral("/p/a.js"), QStringLiteral("/p/b.js")}));

    // The tab drawn as one made at once from the last state.
    InspectorWorkbench fresh(tests, nullptr, plainRules(), {}, SkinPalette::classic());
    fresh.resize(640, 520);
    fresh.show();
    InspectorWorkbench::Inputs last = inputs({a, live});
    last.selectedPath = QStringLiteral("/p/b.js");
    fresh.apply(last);
    settle();
    for (const QString& key : {QStringLiteral("/p/a.js"), QStringLiteral("/p/b.js")}) {
        QAbstractButton* made = fresh.reviewPane()->tab(key);
        // Geometry is asserted first, because pictures of different sizes would differ anyway and
        // say nothing about the drawing.
        ASSERT_EQ(review->tab(key)->geometry(), made->geometry()) << key.toStdString();
        EXPECT_EQ(review->tab(key)->grab().toImage(), made->grab().toImage()) << key.toStdString();
    }
}

// A tab whose count gains or loses a digit takes the size of its new count
// at once, as a tab made from that state has it, and nothing of it is cut.
TEST_F(InspectorWorkbenchTest, ATabTakesTheSizeOfItsNewCount)
{
    // Covers a digit gained (9 to 10, 99 to 100), a digit lost (10 to 9, 1000 to 999) and several
    // gained at once (7 to 12345).
    const std::pair<int, int> changes[] = {{9, 10}, {99, 100}, {10, 9}, {1000, 999}, {7, 12345}};
    for (const auto& [from, to] : changes) {
        SCOPED_TRACE(testing::Message() << from << " to " << to << " lines");
        make();
        InspectorFileItem live = file(QStringLiteral("/p/b.js"));
        live.state = ChatOperation::State::draft;
        live.isLiveStreaming = true;
        // The first round gives the tab the width of the old count, the second has to change it.
        // Afterwards live holds the final state, which the fresh workbench is given below.
        for (const int lines : {from, to}) {
            live.preview = OperationCodePreview::makeWrite(QStringLiteral("b.js"), QStringLiteral("/p/b.js"),
                                                           QStringLiteral("x\n").repeated(lines));
            workbench->apply(inputs({live}));
            settle();
        }
        QAbstractButton* tab = workbench->reviewPane()->tab(QStringLiteral("/p/b.js"));
        // A label narrower than its size hint would have its text cut, so each one must be at
        // least that wide.
        for (const QLabel* label : tab->findChildren<QLabel*>())
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        InspectorWorkbench fresh(tests, nullptr, plainRules(), {}, SkinPalette::classic());
        fresh.resize(640, 520);
        fresh.show();
        fresh.apply(inputs({live}));
        settle();
        QAbstractButton* made = fresh.reviewPane()->tab(QStringLiteral("/p/b.js"));
        EXPECT_EQ(tab->geometry(), made->geometry());
        EXPECT_EQ(tab->grab().toImage(), made->grab().toImage());
    }
}

// A pending write of a name that is not UTF-8: its tab and the document's path show that byte as \xNN, as
// the steps and the card do, never as a character the font draws in its place.
TEST_F(InspectorWorkbenchTest, ANameThatIsNotUtf8IsShownWithItsBytesEscaped)
{
    make();
    // A byte that is not valid UTF-8 is held in the string as a lone surrogate, 0xDC00 plus the
    // byte: 0xFE becomes 0xDCFE and has to be shown as \xfe. The tab is still looked up by the
    // unescaped path.
    const QString path = QStringLiteral("/p/b") + QChar(0xDCFE);
    InspectorFileItem live;
    live.preview = OperationCodePreview::makeWrite(QStringLiteral("b") + QChar(0xDCFE), path, QStringLiteral("new\n"));
    live.state = ChatOperation::State::draft;
    live.filePath = path;
    workbench->apply(inputs({live}));
    settle();
    QAbstractButton* tab = workbench->reviewPane()->tab(path);
    ASSERT_NE(tab, nullptr);
    QStringList texts;
    for (const QLabel* label : tab->findChildren<QLabel*>())
        texts.append(label->text());
    // The expected text has five characters: b, a backslash, x, f and e.
    EXPECT_TRUE(texts.contains(QStringLiteral("b\\xfe"))) << texts.join(u' ').toStdString();
    EXPECT_EQ(tab->accessibleName(), QStringLiteral("b\\xfe"));
    // Tool tips are checked only for the raw character's absence; their wording is left open.
    EXPECT_EQ(tab->toolTip().contains(QChar(0xDCFE)), false);
    QLabel* shown = workbench->findChild<QLabel*>(QStringLiteral("InspectorPath"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QStringLiteral("/p/b\\xfe"));
    EXPECT_FALSE(shown->toolTip().contains(QChar(0xDCFE)));
}

TEST_F(InspectorWorkbenchTest, RequestsAndLensesChooseTheModeAndTheCandidate)
{
    make();
    // The run has no files of its own, so whatever the workbench counts must come from a
    // candidate.
    InspectorWorkbench::Inputs in = inputs({});
    StudioDualDraftResult draft;
    draft.candidateA.slot = QStringLiteral("A");
    draft.candidateA.displayName = QStringLiteral("甲");
    draft.candidateB.slot = QStringLiteral("B");
    draft.candidateB.displayName = QStringLiteral("乙");
    ChatOperation written;
    written.codePreview = OperationCodePreview::makeWrite(QStringLiteral("b.txt"), std::nullopt, QStringLiteral("b"));
    // Only B gets an operation. The badge of 1 below therefore shows that B's files are counted,
    // not those of A or of the run.
    draft.candidateB.operations = {written};
    in.run->extras().dualDraft = draft;
    // Made once and kept in the inputs, because the second apply() has to carry the very same
    // request.
    in.request = StudioRequest::make(StudioMode::verification, QStringLiteral("B"));
    workbench->apply(in);
    settle();
    EXPECT_EQ(workbench->model().mode, StudioMode::verification);
    EXPECT_EQ(workbench->model().candidateSlot(), QStringLiteral("B"));
    EXPECT_TRUE(workbench->model().staging());
    ASSERT_TRUE(workbench->verificationPane());
    EXPECT_EQ(workbench->modeBar()->badge(StudioMode::review)->text(), QStringLiteral("1")) << "the candidate's files";
    ASSERT_TRUE(workbench->lensBar());
    // The same request again changes nothing; a lens click in the files mode returns to review.
    workbench->setMode(StudioMode::files);
    workbench->apply(in);
    EXPECT_EQ(workbench->model().mode, StudioMode::files);
    // Also switches the candidate from B to A, so the lens follows the click and no longer the
    // request.
    workbench->chooseLens(QStringLiteral("A"));
    EXPECT_EQ(workbench->model().mode, StudioMode::review);
    EXPECT_EQ(workbench->model().candidateSlot(), QStringLiteral("A"));
    // Neither the request nor the lens reported a file path as selected.
    EXPECT_EQ(selected, std::nullopt);
    // A new request without a slot returns the lens to its default.
    in.request = StudioRequest::make(StudioMode::review);
    workbench->apply(in);
    EXPECT_FALSE(workbench->model().lensSlot);
}

TEST_F(InspectorWorkbenchTest, WithoutFilesTheReviewOffersTheProjectOrNothing)
{
    make();
    InspectorWorkbench::Inputs in = inputs({});
    // inputs() always fills in /p, so both fields are emptied to get a workbench without a
    // project.
    in.roots.clear();
    in.projectFolder.reset();
    workbench->apply(in);
    settle();
    QWidget* empty = workbench->reviewPane()->emptyState();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("InspectorEmptyDescription"))->text(),
              QStringLiteral("项目中的代码改动会显示在这里。"));
    // With no project folder there is nothing to browse, so the button must be absent, not just
    // disabled.
    EXPECT_FALSE(empty->findChild<QAbstractButton*>(QStringLiteral("BrowseProjectFiles")));
    EXPECT_EQ(workbench->statusStrip()->status().text, QStringLiteral("尚未运行测试"));
    // The same empty list of files, but now with the project folder /p, which alone brings the
    // browse button.
    workbench->apply(inputs({}));
    settle();
    // Fetched again, since the earlier pointer may belong to a widget that the second apply()
    // replaced.
    empty = workbench->reviewPane()->emptyState();
    EXPECT_TRUE(empty->findChild<QAbstractButton*>(QStringLiteral("BrowseProjectFiles")));
    EXPECT_FALSE(empty->findChild<QAbstractButton*>(QStringLiteral("GitChangesCheck"))) << "not a git work tree";
}

}  // namespace
