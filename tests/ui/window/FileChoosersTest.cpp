// Every file and folder chooser of the app, answered through the toolkit's
// own file dialog as a user would: the path typed into its name field and
// its accept button pressed. What the user chose must land where it goes.
#include "../chat/ChatWindowFixture.h"
#include "../FileDialogAnswer.h"
#include "support/EventPump.h"

#include "base/Async.h"
#include "mcp/MCPTools.h"
#include "schedule/ScheduledLibrary.h"
#include "store/ComposerContext.h"
#include "support/InMemoryKeychain.h"
#include "ui/kit/ComposerButton.h"
#include "ui/customize/MCPSettings.h"
#include "ui/library/LibraryWindowPrompts.h"
#include "ui/projects/ProjectDesk.h"
#include "ui/projects/ProjectEditor.h"
#include "ui/schedule/LibraryEditor.h"
#include "ui/window/DesktopModuleHost.h"
#include "ui/window/FileDialogSavePanel.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>
#include <ostream>

namespace {

// Blocks until the command ends. It gives true only for exit code 0 within 30 seconds; a program
// that cannot be started also gives false, because waitForFinished then has nothing to wait for.
bool git(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/usr/bin/git"), arguments);
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

// Declared ahead because each needs the other: the row's functions take the fixture, and the
// fixture takes the row as its parameter type.
class FileChoosers;

// One row of the table. The test runs open once, answers the dialog, then calls landed again and
// again until it gives true, so landed has to cope with a choice that has not arrived yet and must
// change nothing.
struct Chooser {
    const char* name;
    // Opens the chooser through the app's own entry.
    std::function<void(FileChoosers&)> open;
    // What the user types, below the test's folder.
    QString answer;
    // The choice arrived where it goes.
    std::function<bool(FileChoosers&)> landed;
};

// GoogleTest finds this by its name and argument type and prints the row's name in messages, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const Chooser& row, std::ostream* out)
{
    *out << row.name;
}

// The using lines make the inherited members public, because the table's lambdas stand outside the
// class and reach them through a reference. Whatever open creates is kept in a member, since the
// dialog is still waiting when open returns.
class FileChoosers : public chattest::ChatWindowFixture, public testing::WithParamInterface<Chooser> {
public:
    using ChatWindowFixture::chat;
    using ChatWindowFixture::composer;
    using ChatWindowFixture::home;
    using ChatWindowFixture::refresh;
    using ChatWindowFixture::view;
    using ChatWindowFixture::workspace;

    void SetUp() override
    {
        // Qt then shows its own QFileDialog widget, whose name field and button can be found and
        // driven; a platform dialog has no such child widgets. It must be set before a chooser
        // opens.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        ChatWindowFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        // Links in the temporary path are resolved once here, since the rows compare whole paths
        // as text and two spellings of one folder would differ.
        base = QDir(folder.path()).canonicalPath();
        // The folder rows pick this one, and the worktree row turns it into a git repository.
        ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/repo")));
        // The import and composer rows choose these two files, so they have to exist before a
        // dialog is answered.
        for (const QString& name : {QStringLiteral("notes.txt"), QStringLiteral("plan.txt")}) {
            QFile file(base + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("笔记\n");
        }
    }
    void TearDown() override
    {
        // The editor, prompts and panel were built with the fixture's view, so they go before the
        // fixture takes itself down. The editor and the MCP settings also refer to the schedule
        // and the tools, which stay until the members are destroyed.
        editor.reset();
        mcp.reset();
        prompts.reset();
        panel.reset();
        ChatWindowFixture::TearDown();
    }

    // A name in the folder; an answer with %1 (the folder) is taken as it is written.
    QString path(const QString& relative) const
    {
        // "repo" becomes base + "/repo". An answer naming several files carries its own quotes and
        // markers, and arg() replaces every %1 in it, so both files in "%1/notes.txt"
        // "%1/plan.txt" get the folder.
        return relative.contains(QStringLiteral("%1")) ? relative.arg(base) : base + QLatin1Char('/') + relative;
    }

    // A result a chooser's task hands back.
    template <typename T>
    void keep(QCoro::Task<T> task)
    {
        // The lambda captures nothing and takes the task and the result as parameters, because a
        // coroutine keeps its parameters in its own frame, while captures would die with this
        // temporary lambda. The shared pointer keeps the slot alive even if the task ends after
        // the fixture is gone.
        async::launch([](QCoro::Task<T> task, std::shared_ptr<std::optional<QVariant>> into) -> QCoro::Task<> {
            into->emplace(QVariant::fromValue(co_await std::move(task)));
        }(std::move(task), result));
    }

    QTemporaryDir folder;
    QString base;
    // Empty until the task ends. A cancelled chooser still fills it with a value, so waiting and
    // an empty answer can be told apart.
    std::shared_ptr<std::optional<QVariant>> result = std::make_shared<std::optional<QVariant>>();
    std::unique_ptr<FileDialogSavePanel> panel;
    std::unique_ptr<LibraryWindowPrompts> prompts;
    std::unique_ptr<ScheduledLibrary> schedule;
    std::unique_ptr<LibraryEditor> editor;
    // Members are destroyed in reverse order, so the settings go before the tools they refer to,
    // and the tools before this keychain they were given.
    InMemoryKeychain keychain;
    std::unique_ptr<MCPTools> tools;
    std::unique_ptr<MCPSettings> mcp;
};

TEST_P(FileChoosers, TheChosenPathLands)
{
    const Chooser& row = GetParam();
    // This has to return with the dialog still open, since the answer is typed only afterwards.
    row.open(*this);
    ASSERT_TRUE(uitest::answerFileDialog(path(row.answer)));
    // Work may go on after the dialog closes, such as git making a worktree or a file being
    // written, so the result is polled for up to 15 seconds.
    EXPECT_TRUE(pumpUntil([&] { return row.landed(*this); }, 15000));
}

// Looked up afresh on each call and null when no editor is under the window, which is why landed
// tests it before asking for its folders.
ProjectEditor* sheet(FileChoosers& t)
{
    return t.view->window()->findChild<ProjectEditor*>();
}

const Chooser choosers[] = {
    {"project_editor_folders",
     [](FileChoosers& t) {
         projecteditor::present(DesktopModuleHost::of(*t.view), ProjectEditorMode::create());
         ASSERT_TRUE(sheet(t));
         sheet(t)->findChild<QPushButton*>(QStringLiteral("ProjectAddFolders"))->click();
     },
     QStringLiteral("repo"),
     [](FileChoosers& t) {
         // Comparing the whole list also fails when the folder was added twice or something else
         // came with it.
         return sheet(t) && sheet(t)->folders() == QList<StoredUrl>{StoredUrl::fromLocalPath(t.path("repo"), true)};
     }},
    {"new_worktree",
     [](FileChoosers& t) {
         const QString repo = t.path(QStringLiteral("repo"));
         ASSERT_TRUE(git(repo, {QStringLiteral("init"), QStringLiteral("-q")}));
         // A worktree is checked out from a commit, and a new repository has none. The empty
         // commit supplies one, and the -c options give an author for this command alone, so no
         // git configuration of the machine is needed.
         ASSERT_TRUE(git(repo, {QStringLiteral("-c"), QStringLiteral("user.email=t@t"), QStringLiteral("-c"),
                                QStringLiteral("user.name=t"), QStringLiteral("commit"), QStringLiteral("-q"),
                                QStringLiteral("--allow-empty"), QStringLiteral("-m"), QStringLiteral("one")}));
         t.workspace->modifyHistory(
             [&](History& history) { history.directory = StoredUrl::fromLocalPath(repo, true); });
         // The projects area as the app registers it.
         ProjectDesk::registerModule(t.view->modules());
         // The module is registered before the area is switched and the view refreshed, so that
         // the desk exists when it is looked up below.
         t.workspace->setArea(Area::projects);
         t.refresh();
         auto* desk = t.view->findChild<ProjectDesk*>();
         ASSERT_TRUE(desk);
         desk->addWorktree();
     },
     QStringLiteral("wt"),
     [](FileChoosers& t) {
         // The path alone would only show that the workspace switched folders. The .git entry
         // shows that git made the worktree; in a linked worktree it is a file, and exists()
         // accepts that too.
         return t.workspace->history().directory && t.workspace->history().directory->localPath() == t.path("wt") &&
                QFileInfo(t.path("wt/.git")).exists();
     }},
    {"save_panel",
     [](FileChoosers& t) {
         t.panel = std::make_unique<FileDialogSavePanel>(t.view.get());
         t.keep(t.panel->choose(QStringLiteral("报告.txt")));
     },
     QStringLiteral("out.txt"),
     [](FileChoosers& t) {
         // The first test is false while the task runs, which guards the read. The value is read
         // back as the exact type the task returned, an optional path.
         return *t.result && (*t.result)->value<std::optional<QString>>() == t.path("out.txt");
     }},
    {"library_import",
     [](FileChoosers& t) {
         t.prompts = std::make_unique<LibraryWindowPrompts>(t.view.get());
         t.keep(t.prompts->chooseImports());
     },
     QStringLiteral("notes.txt"),
     [](FileChoosers& t) { return *t.result && (*t.result)->toStringList() == QStringList{t.path("notes.txt")}; }},
    {"library_export",
     [](FileChoosers& t) {
         t.prompts = std::make_unique<LibraryWindowPrompts>(t.view.get());
         // The name passed in differs from the one typed later, so a chooser that merely handed
         // back its argument would not pass.
         t.keep(t.prompts->chooseExport(QStringLiteral("a.md")));
     },
     QStringLiteral("copy.md"),
     [](FileChoosers& t) {
         return *t.result && (*t.result)->value<std::optional<QString>>() == t.path("copy.md");
     }},
    {"conversation_export", [](FileChoosers& t) { t.view->exportConversation(t.chat.id); },
     QStringLiteral("chat.md"),
     [](FileChoosers& t) {
         // Opening fails until the export has written the file, and a partly written one differs
         // from the full markdown, so both cases just lead to another poll.
         QFile file(t.path("chat.md"));
         return file.open(QIODevice::ReadOnly) &&
                QString::fromUtf8(file.readAll()) == t.workspace->history().conversation(t.chat.id)->markdown();
     }},
    {"scheduled_job_folder",
     [](FileChoosers& t) {
         t.schedule = std::make_unique<ScheduledLibrary>(t.path(QStringLiteral("automation.json")));
         ScheduledJob job;
         job.title = QStringLiteral("早报");
         job.prompt = QStringLiteral("写早报");
         // The editor holds on to the library by reference, so the schedule is a member that
         // outlives it.
         t.editor = std::make_unique<LibraryEditor>(*t.schedule, job, std::nullopt, t.view.get());
         t.editor->show();
         t.editor->findChild<QPushButton*>(QStringLiteral("EditorFolder"))->click();
     },
     QStringLiteral("repo"), [](FileChoosers& t) { return t.editor->directory() == t.path("repo"); }},
    {"composer_files",
     [](FileChoosers& t) {
         // The + button fills its menu as it opens.
         t.composer().attachmentButton()->click();
         // Lets the menu's actions come into being before they are searched by their label.
         uitest::settle();
         QMenu* menu = t.composer().attachmentMenu();
         QAction* entry = nullptr;
         for (QAction* action : menu->actions())
             if (action->text() == QStringLiteral("添加文件或图片"))
                 entry = action;
         ASSERT_TRUE(entry);
         entry->trigger();
         // Triggering an action from code does not close the popup, so the menu is hidden by hand
         // before the dialog is answered.
         menu->hide();
     },
     QStringLiteral("notes.txt"),
     [](FileChoosers& t) {
         const QList<Attachment> attached = t.workspace->composer().attachments();
         return attached.size() == 1 && attached.first().name() == QStringLiteral("notes.txt");
     }},
    {"composer_several_files",
     [](FileChoosers& t) {
         // The + button fills its menu as it opens.
         t.composer().attachmentButton()->click();
         uitest::settle();
         QMenu* menu = t.composer().attachmentMenu();
         QAction* entry = nullptr;
         for (QAction* action : menu->actions())
             if (action->text() == QStringLiteral("添加文件或图片"))
                 entry = action;
         ASSERT_TRUE(entry);
         entry->trigger();
         menu->hide();
     },
     QStringLiteral("\"%1/notes.txt\" \"%1/plan.txt\""),
     [](FileChoosers& t) {
         QStringList names;
         for (const Attachment& attachment : t.workspace->composer().attachments())
             names.append(attachment.name());
         // Sorted because the order in which the two files are attached is not part of what is
         // checked.
         names.sort();
         return names == QStringList{QStringLiteral("notes.txt"), QStringLiteral("plan.txt")};
     }},
    {"mcp_program",
     [](FileChoosers& t) {
         // A real program is needed to choose. QFile::copy carries the permissions over, so the
         // copy stays executable.
         QFile::copy(QStringLiteral("/bin/true"), t.path(QStringLiteral("server")));
         t.tools = std::make_unique<MCPTools>(t.home.home.defaults(), t.keychain);
         t.mcp = std::make_unique<MCPSettings>(*t.tools, std::nullopt, true, [] {});
         t.mcp->show();
         // The local kind is selected first, then the button that opens the chooser is pressed.
         t.mcp->findChild<QToolButton*>(QStringLiteral("MCPSettingsLocal"))->click();
         t.mcp->findChild<QPushButton*>(QStringLiteral("MCPSettingsChoose"))->click();
     },
     QStringLiteral("server"),
     [](FileChoosers& t) { return t.mcp->executable() == QUrl::fromLocalFile(t.path("server")); }},
};

// The row's name becomes the end of the test's name, such as
// Everywhere/FileChoosers.TheChosenPathLands/save_panel. GoogleTest wants these names unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Everywhere, FileChoosers, testing::ValuesIn(choosers),
                         [](const testing::TestParamInfo<Chooser>& info) { return std::string(info.param.name); });

// A chooser opens at the conversation's project folder, or else not at the
// root that a program started from the desktop runs in.
class ChooserFolders : public chattest::ChatWindowFixture {
protected:
    // Opens the composer's chooser, reads its folder and cancels it, so nothing gets attached. An
    // empty string means that no dialog appeared.
    QString composerChooserOpensAt()
    {
        composer().attachmentButton()->click();
        uitest::settle();
        QMenu* menu = composer().attachmentMenu();
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("添加文件或图片"))
                action->trigger();
        menu->hide();
        QFileDialog* dialog = nullptr;
        // The dialog may need some turns of the event loop to appear. Only a visible one counts,
        // so a hidden dialog left from an earlier call is passed over.
        pumpUntil([&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<QFileDialog*>(window); found && found->isVisible())
                    dialog = found;
            return dialog != nullptr;
        });
        if (!dialog)
            return QString();
        const QString at = dialog->directory().absolutePath();
        // The dialog may be deleted once it is rejected. The QPointer turns null then, where the
        // plain pointer would dangle in the wait below, which makes sure the next call cannot find
        // this dialog again.
        QPointer<QFileDialog> open(dialog);
        dialog->reject();
        pumpUntil([&] { return !open || !open->isVisible(); }, 5000);
        return at;
    }
};

TEST_F(ChooserFolders, OpenAtTheProjectFolderOrElseNotAtTheRoot)
{
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QDir::rootPath()));
    // The current folder belongs to the whole process, so it is put back even when an assertion
    // leaves the test early.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    const QString first = composerChooserOpensAt();
    ASSERT_FALSE(first.isEmpty()) << "the chooser opened";
    EXPECT_NE(first, QDir::rootPath());

    QTemporaryDir project;
    const QString folder = QDir(project.path()).canonicalPath();
    // The second opening happens with the process still at the root, so only the conversation's
    // folder can account for the path found.
    workspace->modifyHistory([&](History& history) { history.directory = StoredUrl::fromLocalPath(folder, true); });
    EXPECT_EQ(QDir(composerChooserOpensAt()).canonicalPath(), folder);
}

}  // namespace
