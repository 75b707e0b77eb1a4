// The review area's page in the window, and the review conversations it opens.
#include "../UiTestSupport.h"

#include "projects/ProjectFixtures.h"
#include "store/ConversationActions.h"
#include "support/EventPump.h"
#include "ui/navigation/ModuleSidebarRow.h"
#include "ui/review/GitReview.h"
#include "ui/review/MoreRemoteReviewPane.h"
#include "ui/review/MoreReviewDesk.h"
#include "ui/review/ReviewWidgets.h"
#include "ui/kit/ModuleRegistry.h"
#include "ui/window/DesktopModuleHost.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Runs the whole window over a real Git repository and a history file on disk. Tests act through
// the page or the workspace, then check the widgets, the history in memory or the saved file. The
// view is declared last so that it is destroyed before the settings and workspace it was built on.
class ReviewDeskTest : public ::testing::Test {
protected:
    uitest::WorkspaceHome home;
    projecttest::Folder repo;
    projecttest::Folder other;
    LocalProject project;
    Conversation earlier;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<DesktopView> view;

    void SetUp() override
    {
        // Naming the branch keeps the repository independent of the Git configuration on the
        // machine.
        repo.git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        repo.write(QStringLiteral("a.txt"), "one\ntwo\n");
        repo.git({QStringLiteral("add"), QStringLiteral("-A")});
        repo.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
        // Written after the commit and never added, so a.txt has one working-tree change, from
        // "two" to "TWO", and nothing staged.
        repo.write(QStringLiteral("a.txt"), "one\nTWO\n");
        project = uitest::project(QStringLiteral("审查项目"), repo.path());
        earlier = uitest::conversation(QStringLiteral("代码审查"));
        History history = History::fallback();
        // The history must be on disk before home.open() loads it. Selecting the earlier
        // conversation matters later, when its unfinished draft has to be put aside under its id.
        history.conversations = {earlier};
        history.projects = QList<LocalProject>{project};
        history.selected = earlier.id;
        home.writeHistory(history);
        workspace = home.open();
        settings = std::make_unique<InterfaceSettings>(home.home.defaults());
        WindowServices services;
        // The desk registers before services is moved into the view, which takes the module
        // registry with it.
        MoreReviewDesk::registerModule(services.modules);
        view = std::make_unique<DesktopView>(*workspace, *settings, std::move(services));
        view->resize(1220, 800);
        view->show();
        uitest::settle();
    }
    void TearDown() override
    {
        // A test can end with a dialog still open. Those windows are closed while the fixture is
        // intact, and the view itself is left to its unique_ptr.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget != view.get())
                widget->close();
        uitest::settle();
    }

    // Goes by visibility, so a desk that exists but is hidden is passed over. Returns null when
    // none shows, which is why callers check it before use, also inside the conditions they poll.
    MoreReviewDesk* desk() const
    {
        for (MoreReviewDesk* candidate : view->findChildren<MoreReviewDesk*>())
            if (candidate->isVisibleTo(view.get()))
                return candidate;
        return nullptr;
    }
    // Settles after opening the area and again after the forced refresh, so callers can query the
    // desk straight away.
    void openReview()
    {
        view->openArea(Area::review);
        uitest::settle();
        view->refreshNow();
        uitest::settle();
    }
    // Reads what was saved, not the workspace's memory. Content that does not parse gives an empty
    // object, so a poll comparing a value simply tries again, but a file that cannot be opened
    // fails the test.
    QJsonObject stored() const
    {
        QFile file(home.historyPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // Answers the folder chooser with folder.
    void choose(const QString& folder)
    {
        // The dialog is looked up by name on each poll and has to be visible too, since its object
        // can exist before it is shown.
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            dialog = view->findChild<QFileDialog*>(QStringLiteral("FolderDialog"));
            return dialog && dialog->isVisible();
        }));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("选取目录"));
        // Either kind of modality will do, as long as the window cannot be used while the chooser
        // is open.
        EXPECT_NE(dialog->windowModality(), Qt::NonModal);
        dialog->setDirectory(folder);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        // The directory has to be set first, as it becomes the answer.
        QMetaObject::invokeMethod(dialog, "accept");
    }
};

TEST_F(ReviewDeskTest, OpensOnLocalChangesAndAChosenFolderFillsThePageWithItsReview)
{
    // Without a remembered folder the desk has nothing to review and shows its empty view.
    workspace->modifyHistory([](History& history) { history.directory.reset(); });
    openReview();
    ASSERT_TRUE(desk());
    EXPECT_TRUE(desk()->localSegment()->isChecked());
    EXPECT_EQ(desk()->folderButton()->text(), QStringLiteral("选择项目文件夹"));
    ASSERT_TRUE(desk()->unavailableView());
    // Gathers the text of each label in the empty view, so the checks do not depend on their order
    // or nesting.
    const QStringList texts = [&] {
        QStringList all;
        for (QLabel* label : desk()->unavailableView()->findChildren<QLabel*>())
            all.append(label->text());
        return all;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("选择要审查的 Git 项目")));
    EXPECT_TRUE(texts.contains(QStringLiteral("查看工作树和暂存区的差异，或把行内意见带到聊天。")));
    view->grab().save(uitest::grabFolder() + QStringLiteral("/review-desk-empty.png"));

    // Leaving on the remote side and coming back opens on local changes again.
    desk()->remoteSegment()->click();
    uitest::settle();
    EXPECT_TRUE(desk()->remotePane());
    EXPECT_FALSE(desk()->unavailableView());
    view->openArea(Area::chat);
    uitest::settle();
    openReview();
    EXPECT_FALSE(desk()->isRemote());
    EXPECT_FALSE(desk()->remotePane());

    desk()->folderButton()->click();
    choose(repo.path());
    ASSERT_TRUE(pumpUntil([&] { return desk() && desk()->panel(); }));
    // Both sides are cleaned so that a trailing slash or a redundant segment does not count as a
    // difference.
    EXPECT_EQ(QDir::cleanPath(workspace->history().directory->localPath()), QDir::cleanPath(repo.path()));
    EXPECT_EQ(workspace->area(), Area::review) << "choosing a folder stays on the page";
    EXPECT_EQ(desk()->folderButton()->text(), QStringLiteral("切换文件夹"));
    EXPECT_EQ(desk()->folderPath()->fullText(), QDir::cleanPath(repo.path()));
    EXPECT_EQ(desk()->folderPath()->toolTip(), QDir::cleanPath(repo.path()));
    GitReview* panel = desk()->panel();
    // The repository and the diff load separately, and the focused file is dependable once both
    // are in. With one changed file, a.txt gets the focus without a click.
    ASSERT_TRUE(pumpUntil([&] { return panel->repository() && !panel->isLoadingDiff(); }));
    EXPECT_EQ(panel->focused(), QStringLiteral("a.txt"));
    EXPECT_FALSE(panel->findChild<QPushButton*>(QStringLiteral("ReviewDone")));
    uitest::settle();
    view->grab().save(uitest::grabFolder() + QStringLiteral("/review-desk.png"));

    // The sidebar's folder row opens the same chooser; another folder gives a fresh review.
    ModuleSidebarRow* row = view->findChild<ModuleSidebarRow*>(QStringLiteral("ReviewOpenFolder"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isEnabled());
    row->click();
    choose(other.path());
    // The old panel pointer is compared but not dereferenced, because the panel may be gone by
    // now.
    ASSERT_TRUE(pumpUntil([&] { return desk() && desk()->panel() && desk()->panel() != panel; }));
    EXPECT_EQ(QDir::cleanPath(desk()->panel()->folder()), QDir::cleanPath(other.path()));
}

TEST_F(ReviewDeskTest, ANarrowPageKeeps420PointsForTheReviewAndScrollsSideways)
{
    workspace->modifyHistory([&](History& history) { history.directory = StoredUrl::fromLocalPath(repo.path(), true); });
    // The desk is built directly on the window's module host, outside the window's layout, so its
    // width can be set freely.
    MoreReviewDesk page(DesktopModuleHost::of(*view));
    struct Case {
        int width;
        bool scrolls;
    };
    // The page is made 40 wider than the panel area is meant to be. At 400 the area is under the
    // 420 minimum, so the review keeps kPanelWidth and a scroll bar appears; at 460 and 1000 it
    // fits and fills the viewport.
    for (const Case c : {Case{400, true}, Case{460, false}, Case{1000, false}}) {
        SCOPED_TRACE(c.width);
        page.resize(c.width + 40, 600);
        page.show();
        uitest::settle();
        QScrollArea* area = page.panelArea();
        ASSERT_TRUE(area);
        EXPECT_EQ(area->horizontalScrollBar()->isVisible(), c.scrolls);
        EXPECT_EQ(area->widget()->width(), c.scrolls ? MoreReviewDesk::kPanelWidth : area->viewport()->width());
    }
}

TEST_F(ReviewDeskTest, AReviewOpensANewConversationWithTheTextAsItsDraft)
{
    ASSERT_TRUE(workspace->history().projects);
    struct Case {
        const char* name;
        std::optional<QString> folder;
        bool active;
        bool inProject;
    };
    // A project is attached when it is active and its folder is the one reviewed. Each of the last
    // three cases breaks one of those conditions, and the "/./" in the first shows that paths are
    // not matched letter by letter.
    const Case cases[] = {
        {"a working folder of the active project", repo.path() + QStringLiteral("/./"), true, true},
        {"the same folder without an active project", repo.path(), false, false},
        {"another folder", other.path(), true, false},
        {"a remote review", std::nullopt, true, false},
    };
    // Conversations pile up from case to case, so the expected count carries over the loop.
    int count = int(workspace->history().conversations.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case because openReviewDraft changes it: after a review outside the
        // project, no project is active.
        workspace->setActiveProjectID(c.active ? std::optional<QUuid>(project.id) : std::nullopt);
        workspace->setArea(Area::review);
        // Each round needs a fresh unfinished draft, since the review text replaces it. In the
        // first round the earlier conversation is selected, so this is the text found under its id
        // at the end; later rounds start from the conversation made before.
        workspace->setDraft(QStringLiteral("写了一半的话"));
        // The wrapping std::optional gives both arms of the conditional a common type, which a
        // bare StoredUrl and std::nullopt lack.
        const std::optional<StoredUrl> directory =
            c.folder ? std::optional(StoredUrl::fromLocalPath(*c.folder, true)) : std::nullopt;
        workspace->openReviewDraft(QStringLiteral("请审查这段改动"), directory);
        ++count;
        ASSERT_EQ(workspace->history().conversations.size(), count);
        // New conversations go to the front of the list. This is a copy, so it stays valid while
        // events are pumped and the history changes.
        const Conversation made = workspace->history().conversations.first();
        EXPECT_EQ(made.title, QStringLiteral("代码审查"));
        EXPECT_TRUE(made.messages.isEmpty());
        EXPECT_EQ(made.projectFolder, directory);
        EXPECT_EQ(made.projectID, c.inProject ? std::optional<QUuid>(project.id) : std::nullopt);
        EXPECT_EQ(workspace->selected(), made.id);
        EXPECT_EQ(workspace->area(), Area::chat);
        EXPECT_EQ(workspace->draft(), QStringLiteral("请审查这段改动")) << "the draft is set after the selection";
        EXPECT_EQ(workspace->history().directory, directory);
        EXPECT_EQ(workspace->activeProjectID(), made.projectID);

        // The file holds ids in upper case without braces, while QUuid writes lower case.
        const QString id = made.id.toString(QUuid::WithoutBraces).toUpper();
        ASSERT_TRUE(pumpUntil([&] { return stored().value(QStringLiteral("selected")).toString() == id; }))
            << "the selection is saved";
        // Lets pending writes finish before the file is read again for the conversation's own
        // fields.
        async::runBlocking(workspace->flushed());
        const QJsonObject file = stored();
        const QJsonObject first = file.value(QStringLiteral("conversations")).toArray().first().toObject();
        EXPECT_EQ(first.value(QStringLiteral("id")).toString(), id);
        EXPECT_EQ(first.value(QStringLiteral("title")).toString(), QStringLiteral("代码审查"));
        // A missing project or folder leaves its key out of the file altogether, so the check is
        // on presence rather than on a null value.
        EXPECT_EQ(first.contains(QStringLiteral("projectID")), c.inProject);
        EXPECT_EQ(first.contains(QStringLiteral("projectFolder")), c.folder.has_value());
    }
    EXPECT_EQ(ConversationActions::of(*workspace).parkedDraft(earlier.id), QStringLiteral("写了一半的话"))
        << "the text shown before is put aside, not lost";
}

TEST_F(ReviewDeskTest, AHunkReviewFromThePageLandsInTheChatComposer)
{
    // Both the folder and the active project are set, because the new conversation joins the
    // project only if the two agree.
    workspace->modifyHistory([&](History& history) { history.directory = StoredUrl::fromLocalPath(repo.path(), true); });
    workspace->setActiveProjectID(project.id);
    openReview();
    ASSERT_TRUE(desk() && desk()->panel());
    GitReview* panel = desk()->panel();
    ASSERT_TRUE(pumpUntil([&] { return panel->repository() && !panel->isLoadingDiff(); }));
    auto* more = panel->findChild<QToolButton*>(QStringLiteral("MoreHunkActions"));
    ASSERT_TRUE(more);
    // Picks the second entry by position, so reordering this menu changes what the test triggers.
    // The entry must be the one that sends the hunk to the chat.
    more->menu()->actions().at(1)->trigger();
    uitest::settle();
    EXPECT_EQ(workspace->area(), Area::chat);
    const Conversation made = workspace->history().conversations.first();
    EXPECT_EQ(made.title, QStringLiteral("代码审查"));
    EXPECT_EQ(made.projectID, project.id);
    // The draft names the file by its canonical path, so a temporary folder reached through a
    // symbolic link has to be resolved here as well.
    EXPECT_TRUE(workspace->draft().startsWith(QStringLiteral("请审查 ") + QFileInfo(repo.path()).canonicalFilePath() +
                                              QStringLiteral("/a.txt 的工作树改动")));
    view->refreshNow();
    uitest::settle();
    view->grab().save(uitest::grabFolder() + QStringLiteral("/review-draft-chat.png"));
}

TEST(ReviewSheetEntry, TheRegistryOpensTheSheetOnceTheDeskRegistered)
{
    // A bare registry is enough: one registration call provides both the area and the sheet, with
    // no window or workspace behind it.
    ModuleRegistry modules;
    MoreReviewDesk::registerModule(modules);
    EXPECT_TRUE(modules.has(Area::review));
    EXPECT_TRUE(modules.hasReviewSheet());
}

}  // namespace
