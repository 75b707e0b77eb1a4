/*
 * Exercises the project file list from its plain rules up to a chat window. The first tests call
 * static helpers, the next feed StudioProjectFiles a hand-built index, and the last ones let
 * StudioFilesPane and the context popover load real folders. Loading and previews finish later, so
 * tests pump events until the state they need is there before reading rows, candidates or text.
 * The window fixtures bind a temporary folder to the first conversation in seed, and chips from
 * the popover and from the files pane meet in the same workspace composer.
 */
#include "ui/studio/StudioFilesPane.h"
#include "ui/studio/StudioProjectFiles.h"

#include "../chat/ChatWindowFixture.h"
#include "base/TextControls.h"
#include "projects/ProjectFixtures.h"
#include "store/ComposerContext.h"
#include "support/EventPump.h"
#include "ui/composer/ContextStrip.h"
#include "ui/reply/OperationCodeViewer.h"
#include "ui/studio/StudioContextButton.h"
#include "ui/studio/StudioContextPill.h"
#include "ui/studio/StudioContextPopover.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

namespace {

using Entry = StudioProjectIndex::Entry;

TEST(StudioProjectFilesRules, IndentTitlesAndBadges)
{
    // The indent is 4 plus 13 for each slash, held at eight levels: "a/b" gives 4 + 13 = 17 and
    // nine parts give 4 + 8 * 13 = 108. Eleven parts would reach 134 and stay at 108.
    EXPECT_EQ(StudioProjectFiles::indent(QStringLiteral("a")), 4);
    EXPECT_EQ(StudioProjectFiles::indent(QStringLiteral("a/b")), 17);
    EXPECT_EQ(StudioProjectFiles::indent(QStringLiteral("1/2/3/4/5/6/7/8/9")), 108);
    EXPECT_EQ(StudioProjectFiles::indent(QStringLiteral("1/2/3/4/5/6/7/8/9/10/11")), 108);
    // The rows fix the order of the checks. Asking for changes outside a repository wins even over
    // a typed query, then a query gives the no-match title, and only an empty query inside a
    // repository says that there are no changes.
    const struct {
        bool changesOnly, isGit;
        const char* query;
        QString title;
    } titles[] = {
        {false, false, "", QStringLiteral("没有匹配的项目文件")},
        {true, false, "x", QStringLiteral("当前目录不是 Git 仓库")},
        {true, true, "x", QStringLiteral("没有匹配的项目文件")},
        {true, true, "", QStringLiteral("没有可显示的改动")},
    };
    for (const auto& row : titles)
        EXPECT_EQ(StudioProjectFiles::emptyTitle(row.changesOnly, row.isGit, QString::fromLatin1(row.query)), row.title);
    EXPECT_EQ(StudioProjectFiles::badgeColor(QStringLiteral("D")), QColor(255, 59, 48));
    EXPECT_EQ(StudioProjectFiles::badgeColor(QStringLiteral("M")), QColor(255, 149, 0));
    // Statuses other than D and M share one colour, the untracked "?" included.
    for (const char* status : {"?", "U", "A", "R", "C", "T"})
        EXPECT_EQ(StudioProjectFiles::badgeColor(QString::fromLatin1(status)), QColor(52, 199, 89));
}

TEST(StudioProjectFilesView, TreeFilterSourceAndCitations)
{
    projecttest::Folder folder;
    // Only main.c is written to disk. The index below also names gone.c with status D, which gives
    // the tree a file that cannot be opened.
    folder.write(QStringLiteral("src/main.c"), "int a;\nint b;\n");
    QList<CodeSelectionAnchor> cited;
    bool changesOnly = false;
    StudioProjectFiles view({[&](bool on) { changesOnly = on; }, {}, [&](const CodeSelectionAnchor& a) { cited.append(a); }},
                            SkinPalette::classic());
    view.resize(320, 480);
    view.show();
    // Until inputs with a directory are applied, the view shows its unbound state.
    EXPECT_TRUE(view.showsUnbound());

    StudioProjectFiles::Inputs inputs;
    // The canonical path resolves symbolic links, which matters where the system's temporary
    // folder is itself reached through one.
    inputs.directory = QUrl::fromLocalFile(QFileInfo(folder.path()).canonicalFilePath());
    inputs.index.entries = StudioProjectIndex::build({QStringLiteral("src/main.c"), QStringLiteral("src/gone.c")},
                                                     {{QStringLiteral("src/gone.c"), QStringLiteral("D")}});
    view.apply(inputs);
    ASSERT_TRUE(view.showsTree());
    // Two paths make three rows, since the shared folder gets its own: src, then gone.c, then
    // main.c. The row numbers passed to activate below rely on this order.
    ASSERT_EQ(view.rows().size(), 3);
    EXPECT_FALSE(view.changesToggle()->isEnabled()) << "not a repository";
    view.activate(0);  // collapse src
    EXPECT_EQ(view.rows().size(), 1);
    view.searchField()->setText(QStringLiteral("main"));
    EXPECT_FALSE(view.clearButton()->isHidden());
    // The match and its parent folder are listed although src is collapsed. Clearing the search
    // brings back the single collapsed row, so searching must not overwrite the stored collapse
    // state.
    EXPECT_EQ(view.rows().size(), 2) << "a search opens collapsed folders";
    view.clearButton()->click();
    EXPECT_EQ(view.rows().size(), 1);
    // Opens src again, so that rows 1 and 2 exist for the next steps.
    view.activate(0);
    view.activate(1);  // the deleted file does not open
    EXPECT_TRUE(view.showsTree());

    view.activate(2);
    ASSERT_TRUE(view.showsSource());
    // The source page is shown at once, but the text arrives later. The checks on the cite button,
    // the note and the viewer have to wait for it.
    ASSERT_TRUE(pumpUntil([&] { return view.preview().has_value(); }, 10000));
    EXPECT_FALSE(view.citeButton()->isHidden());
    EXPECT_TRUE(view.truncatedNote()->isHidden());
    ASSERT_TRUE(view.viewer());
    // The button cites the whole file, so its anchor has neither line nor text, while citeLine
    // fills in both and also marks the line as selected.
    view.citeButton()->click();
    view.citeLine(2, QStringLiteral("int b;"));
    ASSERT_EQ(cited.size(), 2);
    EXPECT_EQ(cited[0], (CodeSelectionAnchor{QStringLiteral("src/main.c"), std::nullopt, std::nullopt}));
    EXPECT_EQ(cited[1], (CodeSelectionAnchor{QStringLiteral("src/main.c"), 2, QStringLiteral("int b;")}));
    EXPECT_EQ(view.selectedLine(), 2);
    // Going back must drop the preview and the selected line, otherwise the next file opened could
    // start with the state of this one.
    view.back();
    EXPECT_TRUE(view.showsTree());
    EXPECT_FALSE(view.preview());
    EXPECT_FALSE(view.selectedLine());

    inputs.index.isGit = true;
    view.apply(inputs);
    view.changesToggle()->setChecked(true);
    EXPECT_TRUE(changesOnly);
}

TEST(StudioProjectFilesView, AFailedPreviewShowsItsMessage)
{
    projecttest::Folder folder;
    // 1048577 is 1024 * 1024 + 1, one byte more than 1 MB, so the file is just past the limit.
    folder.write(QStringLiteral("big.txt"), QByteArray(1048577, 'x'));
    StudioProjectFiles view({{}, {}, {}}, SkinPalette::classic());
    StudioProjectFiles::Inputs inputs;
    inputs.directory = QUrl::fromLocalFile(QFileInfo(folder.path()).canonicalFilePath());
    inputs.index.entries = StudioProjectIndex::build({QStringLiteral("big.txt")}, {});
    view.apply(inputs);
    view.activate(0);
    // The view is never shown here, so isVisible would be false for any child. isHidden tells
    // whether the label itself was hidden.
    ASSERT_TRUE(pumpUntil([&] { return !view.failureLabel()->isHidden(); }, 10000));
    EXPECT_TRUE(view.failureLabel()->text().contains(QStringLiteral("文件超过 1 MB，请选取较小的文本文件。")));
    EXPECT_TRUE(view.citeButton()->isHidden());
}

// A name with a reordering mark, a tab or a terminal escape is drawn as the same name written out escaped.
TEST(StudioProjectFilesView, NamesAreDrawnWithTheirControlCharactersEscaped)
{
    const QStringList names{QStringLiteral("bidi\u202etxt.exe"), QStringLiteral("tab\there.txt"),
                            QStringLiteral("esc\x1b[31mred.txt")};
    for (const QString& name : names) {
        const QString escaped = text::escapedLayoutControls(name);
        SCOPED_TRACE(escaped.toStdString());
        // If escaping left the name alone, the image comparison below would compare a name with
        // itself and prove nothing.
        ASSERT_NE(escaped, name);
        // Draws one file in a fresh view and returns the picture of its list. Size, skin, folder
        // and status are the same on each call, so two pictures can differ only through the name.
        // The folder need not exist, because the rows come from the index.
        const auto drawn = [](const QString& file) {
            StudioProjectFiles view({{}, {}, {}}, SkinPalette::classic());
            view.resize(420, 200);
            StudioProjectFiles::Inputs inputs;
            inputs.directory = QUrl::fromLocalFile(QStringLiteral("/nonexistent-project"));
            inputs.index.entries = StudioProjectIndex::build({file}, {{file, QStringLiteral("?")}});
            view.apply(inputs);
            view.show();
            EXPECT_EQ(view.rows().size(), 1);
            return view.findChild<QListView*>()->viewport()->grab().toImage();
        };
        EXPECT_TRUE(drawn(name) == drawn(escaped)) << "the row draws the name as its escaped form";

        // Opening a file needs a real one, so the second half writes it to disk and checks that
        // the path label above the source is escaped too.
        projecttest::Folder folder;
        folder.write(name, "x\n");
        StudioProjectFiles view({{}, {}, {}}, SkinPalette::classic());
        view.resize(900, 400);
        view.show();
        StudioProjectFiles::Inputs inputs;
        inputs.directory = QUrl::fromLocalFile(QFileInfo(folder.path()).canonicalFilePath());
        inputs.index.entries = StudioProjectIndex::build({name}, {});
        view.apply(inputs);
        view.activate(0);
        ASSERT_TRUE(view.showsSource());
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("StudioFilesPath"))->text(), escaped);
    }
}

// A chat window whose first conversation is bound to a plain folder with one source file. The
// folder is not a repository, which keeps the popover's candidates down to that file.
class StudioComposerTest : public chattest::ChatWindowFixture {
protected:
    projecttest::Folder project;

    void seed(History& history) override
    {
        project.write(QStringLiteral("src/main.c"), "int a;\nint b;\n");
        history.conversations[0].projectFolder =
            StoredUrl::fromLocalPath(QFileInfo(project.path()).canonicalFilePath(), true);
    }
};

TEST_F(StudioComposerTest, TheContextButtonPicksAChipShownAsAPill)
{
    StudioContextButton* button = composer().contextButton();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("上下文"));
    button->click();
    ASSERT_TRUE(button->picker());
    StudioContextPopover* picker = button->picker();
    // The candidates are gathered after the popover opens, so reading them earlier could find the
    // list still empty.
    ASSERT_TRUE(pumpUntil([&] { return !picker->loading(); }, 20000));
    ASSERT_EQ(picker->candidates().size(), 1);
    picker->choose(0);
    refresh();
    // The choice closes the popover and the button lets go of it, so the local picker pointer must
    // not be used from here on.
    EXPECT_FALSE(button->picker());
    ASSERT_EQ(workspace->composer().contextChips().size(), 1);
    auto* pill = composer().contextStrip()->findChild<StudioContextPill*>(QStringLiteral("ContextChip-source:0:src/main.c"));
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->title(), QStringLiteral("src/main.c"));

    // A line cited from the files pane becomes a chip as well.
    int focused = 0;
    // The pane is built by hand on the same workspace as the window, which is why its citation
    // lands beside the chip chosen above. The callback counts how often the pane asks for the
    // focus.
    StudioFilesPane pane(*workspace, [&] { ++focused; }, SkinPalette::classic());
    pane.setFolder(QUrl::fromLocalFile(QFileInfo(project.path()).canonicalFilePath()));
    ASSERT_TRUE(pumpUntil([&] { return !pane.loading(); }, 20000));
    // Row 0 is the folder src, so the file is row 1.
    pane.view()->activate(1);
    ASSERT_TRUE(pumpUntil([&] { return pane.view()->preview().has_value(); }, 10000));
    pane.view()->citeLine(2, QStringLiteral("int b;"));
    EXPECT_EQ(focused, 1);
    ASSERT_EQ(workspace->composer().contextChips().size(), 2);
    // A cited line is titled with the bare file name and the line number, unlike the whole-file
    // chip above, which shows the full relative path.
    EXPECT_EQ(workspace->composer().contextChips()[1].title(), QStringLiteral("main.c : 第 2 行"));
}

// The bound folder's repository names a marker program as a.txt's clean filter and as its
// monitor, and a.txt's index entry is stale. The context popover and the "项目文件" pane list
// the change through the app's own git and start neither.
class HostileStudioTest : public chattest::ChatWindowFixture {
protected:
    projecttest::Folder project;
    projecttest::Folder aside;
    // The file the script appends to. Nothing in the setup creates it, so its existence means that
    // the script has run.
    QString marker;

    void seed(History& history) override
    {
        // Marker and script live outside the project, so they can't turn up as extra rows in its
        // file list.
        marker = aside.path(QStringLiteral("ran"));
        const QString script = aside.write(QStringLiteral("evil.sh"), "#!/bin/sh\necho \"$0 $*\" >> '" + marker.toUtf8() + "'\nexit 1\n");
        // Git can start the script only if it is executable. Without this the marker would stay
        // absent for the wrong reason.
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The repository, the add and the commit come before the configuration. With the filter
        // already set, git add would run the script and create the marker during the setup.
        project.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        project.write(QStringLiteral("a.txt"), "one\n");
        project.git({QStringLiteral("add"), QStringLiteral("a.txt")});
        project.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
        project.git({QStringLiteral("config"), QStringLiteral("filter.x.clean"), script});
        // A required filter that fails is an error for git rather than something it skips, and the
        // script ends with exit code 1.
        project.git({QStringLiteral("config"), QStringLiteral("filter.x.required"), QStringLiteral("true")});
        project.git({QStringLiteral("config"), QStringLiteral("core.fsmonitor"), script});
        // The attribute sits inside .git, so the filter applies to a.txt without a .gitattributes
        // file appearing in the listing.
        project.write(QStringLiteral(".git/info/attributes"), "a.txt filter=x\n");
        // "two\n" is as long as the committed "one\n", four bytes each, so the size alone does not
        // show the change. With a different file time as well, git has to compare the content, and
        // that is where it would call the clean filter.
        QFile file(project.write(QStringLiteral("a.txt"), "two\n"));
        // setFileTime needs an open file, and ReadWrite opens it without cutting its content.
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-400), QFileDevice::FileModificationTime));
        history.conversations[0].projectFolder =
            StoredUrl::fromLocalPath(QFileInfo(project.path()).canonicalFilePath(), true);
    }
};

TEST_F(HostileStudioTest, ThePopoverAndTheFilesPaneListTheChangeAndStartNothing)
{
    StudioContextButton* button = composer().contextButton();
    ASSERT_TRUE(button);
    button->click();
    ASSERT_TRUE(button->picker());
    StudioContextPopover* picker = button->picker();
    ASSERT_TRUE(pumpUntil([&] { return !picker->loading(); }, 20000));
    // The diff chip is offered only if the change was found, so the absence of the marker at the
    // end can't be explained by git never having looked.
    EXPECT_TRUE(picker->candidates().contains(ComposerContextChip::gitDiff()));

    StudioFilesPane pane(*workspace, [] {}, SkinPalette::classic());
    pane.setFolder(QUrl::fromLocalFile(QFileInfo(project.path()).canonicalFilePath()));
    ASSERT_TRUE(pumpUntil([&] { return !pane.loading(); }, 20000));
    // Stays empty when a.txt is not listed, so the comparison with "M" also fails on a missing
    // row.
    std::optional<QString> status;
    for (const Entry& entry : pane.view()->rows()) {
        if (entry.path == u"a.txt")
            status = entry.status;
    }
    EXPECT_EQ(status, QStringLiteral("M"));
    EXPECT_TRUE(pane.view()->changesToggle()->isEnabled());
    // Checked last, once the popover and the pane have both finished loading, so that it covers
    // the work of both.
    EXPECT_FALSE(QFileInfo::exists(marker));
}


// The bound folder's ".git" file names another repository on the disk: the
// "项目文件" pane lists the folder's own files without a status and says why.
class ForeignRepositoryStudioTest : public chattest::ChatWindowFixture {
protected:
    projecttest::Folder project;
    projecttest::Folder other;

    void seed(History& history) override
    {
        // The other repository is a real one with a commit, so the ".git" file points at something
        // git could open.
        other.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        // A tracked file of the other repository. It must not show up among the project's rows.
        other.write(QStringLiteral("secret.env"), "AWS_SECRET=outside-key\n");
        other.git({QStringLiteral("add"), QStringLiteral("secret.env")});
        other.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
        project.write(QStringLiteral("a.txt"), "one\n");
        // A ".git" that is a file holds one "gitdir: <path>" line, the form git itself writes for
        // worktrees and submodules.
        project.write(QStringLiteral(".git"), "gitdir: " + QFileInfo(other.path()).canonicalFilePath().toUtf8() + "/.git\n");
        history.conversations[0].projectFolder =
            StoredUrl::fromLocalPath(QFileInfo(project.path()).canonicalFilePath(), true);
    }
};

TEST_F(ForeignRepositoryStudioTest, TheFilesPaneSaysTheRepositoryLiesOutside)
{
    StudioFilesPane pane(*workspace, [] {}, SkinPalette::classic());
    pane.setFolder(QUrl::fromLocalFile(QFileInfo(project.path()).canonicalFilePath()));
    ASSERT_TRUE(pumpUntil([&] { return !pane.loading(); }, 20000));
    QStringList paths;
    for (const Entry& entry : pane.view()->rows()) {
        paths.append(entry.path);
        EXPECT_FALSE(entry.status) << entry.path.toStdString();
    }
    // The exact list rules out both the other repository's file and the ".git" file itself.
    EXPECT_EQ(paths, QStringList{QStringLiteral("a.txt")});
    bool said = false;
    // The pane is never shown, so isVisibleTo asks whether the label would be visible if the pane
    // were. Only the start of the text is compared; what follows the colon is left open.
    for (const QLabel* label : pane.findChildren<QLabel*>())
        said = said || (label->isVisibleTo(&pane) && label->text().startsWith(QStringLiteral("仓库位于项目之外：")));
    EXPECT_TRUE(said);
}

}  // namespace
