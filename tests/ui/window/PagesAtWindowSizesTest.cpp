// The app's pages with ordinary content in a small window (800 x 600) and a
// common one (1280 x 800), each reached as the user reaches it: no text is
// drawn over another, none is cut off inside its own box, none stands past
// the window's edge; where a text is cut it ends in "…" and its tooltip
// holds it whole.
#include "platform/UserDefaults.h"
#include "support/AppHome.h"
#include "support/EventPump.h"
#include "../UiTestSupport.h"

#include "library/LibrarySpaceStore.h"
#include "mcp/MCPTools.h"
#include "roles/records/GPTProfile.h"
#include "store/RunStatus.h"
#include "schedule/ScheduledLibrary.h"
#include "ui/app/TamselApp.h"
#include "ui/kit/ClampedText.h"
#include "ui/settings/SettingsCenterView.h"
#include "ui/window/DesktopView.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QScrollArea>
#include <QTextDocumentFragment>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs one parameterised test over a table of rows, where a row gives a window size, a way to open
// a page and optional steps to prepare and check it. The test seeds a history, lets the row add to
// it, writes it, starts the app, resizes the window and then opens the page. The texts in sight
// are gathered as rectangles in the coordinates of the window or sheet holding the page, then
// tested singly for fit and in pairs for overlap. Seeding must come before the start, while the
// openers drive the running app and find the seeded data by its ids.
struct Size {
    int width, height;
};

// One row becomes one test. prepare and check default to empty functions, which the test skips, so
// a row may leave them out. open is required, and a null widget from it fails the test.
struct PageRow {
    const char* name;
    Size size;
    // Opens the page in the started app; the widget holding it.
    std::function<QWidget*(TamselApp&)> open;
    // Adds to the home and the history before the app starts.
    std::function<void(AppHome&, History&)> prepare = {};
    // What else the page must show.
    std::function<void(QWidget*)> check = {};
};

// GoogleTest finds this by argument-dependent lookup when it reports a parameter; without it a row
// would be printed as the raw bytes of the struct.
void PrintTo(const PageRow& row, std::ostream* out)
{
    *out << row.name;
}

// A text widget shown on the page, where it stands in the window.
struct Shown {
    QWidget* widget;
    // In window coordinates and already clipped to the scroll areas above it, so it can be smaller
    // than the widget. Overlap is judged on this rectangle, fit on the widget itself.
    QRect at;
    QString text;
};

// What a widget shows to read: a label's plain text, a clamped text's lines.
std::optional<QString> textOf(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // A label without text, such as one holding an icon, has nothing that could be cut or
        // drawn over.
        if (label->text().isEmpty())
            return std::nullopt;
        // A label not set to plain text, which includes Qt's default automatic format, goes
        // through the HTML parser, so "<b>Plan</b>" is read as "Plan".
        return label->textFormat() == Qt::PlainText ? label->text() : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    }
    if (auto* clamped = qobject_cast<ClampedText*>(widget))
        return clamped->text();
    // A button drawing its own text (not one that lays out labels of its own).
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty() && !button->layout())
        return button->text();
    return std::nullopt;
}

// The part of widget in sight: within each scroll area's viewport above it.
QRect visiblePart(QWidget* widget, QWidget* window)
{
    QRect at(widget->mapTo(window, QPoint()), widget->size());
    // Nested scroll areas narrow the rectangle one after another; the name is the one Qt gives to
    // a scroll area's viewport. A label from y 560 to 599 under a viewport ending at 579 keeps 20
    // of its 40 pixel rows, and one scrolled wholly out comes back empty.
    for (QWidget* parent = widget->parentWidget(); parent && parent != window; parent = parent->parentWidget())
        if (parent->objectName() == QLatin1String("qt_scrollarea_viewport"))
            at &= QRect(parent->mapTo(window, QPoint()), parent->size());
    return at;
}

std::vector<Shown> textsOn(QWidget* page, QWidget* window)
{
    std::vector<Shown> shown;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        // Widgets on a hidden page of a stack still have a geometry; without this test they would
        // be reported as drawn over the page in front.
        if (!widget->isVisibleTo(window) || widget->width() <= 0 || widget->height() <= 0)
            continue;
        const std::optional<QString> text = textOf(widget);
        if (!text)
            continue;
        const QRect at = visiblePart(widget, window);
        // Text scrolled out of sight is dropped here, so it is tested neither for overlap nor for
        // fit.
        if (at.isEmpty())
            continue;
        shown.push_back({widget, at, *text});
    }
    return shown;
}

std::string describe(const Shown& shown)
{
    // A widget without an object name goes by its class, as in QLabel "周报整理". Thirty characters of
    // text are enough to find it and keep the trace short.
    return (shown.widget->objectName().isEmpty() ? QString::fromLatin1(shown.widget->metaObject()->className())
                                                 : shown.widget->objectName()).toStdString()
           + " \"" + shown.text.left(30).toStdString() + "\"";
}

// The text fits its own box: a wrapped label is as tall as its lines, a
// label on one line as wide as its text, a clamped text cut with "…".
void expectWhole(const Shown& shown)
{
    if (auto* label = qobject_cast<QLabel*>(shown.widget)) {
        const QRect inner = label->contentsRect();
        if (label->wordWrap()) {
            // heightForWidth lays the text out anew at the present width, so it gives the height
            // the text wants even where the layout granted less. One pixel over is tolerated.
            const int needed = label->heightForWidth(label->width());
            EXPECT_LE(needed, label->height() + 1) << describe(shown) << ": its last lines are cut off";
        } else {
            // The advance fits plain text on one line only: in rich text it would count the tags,
            // and across a line break it would add the lines together.
            if (label->textFormat() == Qt::PlainText && !label->text().contains(u'\n')) {
                const int needed = label->fontMetrics().horizontalAdvance(label->text());
                EXPECT_LE(needed, inner.width() + 2) << describe(shown) << ": its end is cut off";
            }
            EXPECT_GE(label->height() + 1, label->fontMetrics().height()) << describe(shown) << ": its line is cut off";
        }
        return;
    }
    if (auto* clamped = qobject_cast<ClampedText*>(shown.widget)) {
        EXPECT_LE(clamped->heightForWidth(clamped->width()), clamped->height() + 1) << describe(shown) << ": its lines are cut off";
        const QString joined = clamped->shownLines().join(QString());
        // Joining the lines can lose the space or break where a line ended, so both sides are
        // compared without white space: "ab cd" shown as "ab" and "cd" still counts as whole.
        // simplified() first turns tabs and breaks into spaces, which remove() then takes out.
        if (joined.simplified().remove(u' ') != clamped->text().simplified().remove(u' ')) {
            EXPECT_TRUE(joined.endsWith(QChar(0x2026))) << describe(shown) << ": cut without …";
            QWidget* tipped = clamped;
            // Qt hands a tooltip event that a widget does not take to its parent, so an enclosing
            // row may carry the tooltip for its text. The nearest one that is not empty is taken;
            // running out of parents leaves null.
            while (tipped && tipped->toolTip().isEmpty())
                tipped = tipped->parentWidget();
            // A fatal assertion in a helper leaves the helper alone, so the test goes on with the
            // next text.
            ASSERT_TRUE(tipped) << describe(shown) << ": cut with no tooltip";
            // Zero-width spaces are removed first, since they would break up the match. The first
            // 40 characters are looked for, so a tooltip that is itself shortened further on still
            // passes.
            EXPECT_TRUE(QTextDocumentFragment::fromHtml(tipped->toolTip()).toPlainText().remove(QChar(0x200B)).contains(
                clamped->text().left(40)))
                << describe(shown) << ": the tooltip does not hold it";
        }
    }
}

class PagesAtWindowSizes : public ::testing::TestWithParam<PageRow> {};

TEST_P(PagesAtWindowSizes, ShowEveryTextApartAndWhole)
{
    const PageRow& row = GetParam();
    // Text widths and line heights depend on the font, so it is set before the app builds its
    // window.
    TamselApp::applyAppFont();
    AppHome started;
    History history = History::fallback();
    Conversation chat = uitest::conversation(QStringLiteral("周报整理"));
    chat.messages = {Message::make(true, QStringLiteral("帮我整理一下这周的周报，重点写项目进度和下周计划。")),
                     Message::make(false, QStringLiteral("好的，下面是整理后的周报。"))};
    // The reply's run wrote a file, which the inspector shows.
    ::Run run = ::Run::make(chat.id, chat.title, runstatus::completed);
    run.finishedAt = run.created;
    ChatOperation write = ChatOperation::tool(QStringLiteral("write_text_file"),
                                              QJsonObject{{"path", "/srv/weekly.md"}, {"content", "# 周报\n"}});
    write.id = QUuid::createUuid();
    write.codePreview = OperationCodePreview::makeWrite(QStringLiteral("weekly.md"), QStringLiteral("/srv/weekly.md"),
                                                        "# 周报\n\n- 完成：接口联调\n- 进行中：性能测试\n");
    write.state = ChatOperation::State::applied;
    run.operations = QList<ChatOperation>{write};
    // The id must be on the reply before chat is copied into the history below, as a later change
    // to chat would not reach the copy. inspector() follows it from the last message to the run.
    chat.messages.last().runID = run.id;
    history.conversations = {chat};
    history.runs = {run};
    history.selected = chat.id;
    // The row sees the finished default history and can add to it or replace parts. It has to run
    // before the history is written and the app started, or its changes would come too late.
    if (row.prepare)
        row.prepare(started, history);
    started.writeHistory(history);
    TamselApp& app = started.start();
    QMainWindow* window = app.window();
    // As a user makes it: first as the app opens, then to the size.
    window->resize(1200, 800);
    uitest::settle();
    // From 1200 x 800 the small rows shrink both ways, while the common ones grow 80 wider and
    // keep their height. Settling in between lets the second resize act on a window already laid
    // out.
    window->resize(row.size.width, row.size.height);
    uitest::settle();
    QWidget* page = row.open(app);
    ASSERT_TRUE(page);
    uitest::settle();
    // Qt keeps a window from going below its layout's minimum, so a page that needs 840 leaves an
    // 800 wide row at 840 and fails here. It is read after the page has opened because the page's
    // own minimum counts too.
    ASSERT_EQ(window->width(), row.size.width) << "the window asks for more than the size";
    // The window, or the sheet the page stands in (the settings center has a size of its own).
    QWidget* frame = page->window();
    const std::vector<Shown> shown = textsOn(page, frame);
    // With no texts the loops below would pass without having tested anything.
    ASSERT_FALSE(shown.empty());
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(describe(shown[i]));
        EXPECT_LE(shown[i].at.right(), frame->width()) << "past the window's edge";
        expectWhole(shown[i]);
        // Starting after i visits a pair once and never compares a text with itself.
        for (size_t j = i + 1; j < shown.size(); ++j) {
            // A child stands inside its parent's rectangle, so the two meeting is no fault of the
            // layout.
            if (shown[i].widget->isAncestorOf(shown[j].widget) || shown[j].widget->isAncestorOf(shown[i].widget))
                continue;
            EXPECT_FALSE(shown[i].at.intersects(shown[j].at)) << "drawn over " << describe(shown[j]);
        }
    }
    // A fatal assertion inside check returns from check alone, so the picture is still taken and
    // the app still ended.
    if (row.check)
        row.check(page);
    // The EXPECT checks above do not stop the test, so failing pages get a picture too. The row's
    // name in the file name keeps the pictures apart.
    frame->grab().save(uitest::grabFolder() + QStringLiteral("/pages-at-sizes-%1.png").arg(row.name));
    started.end();
}

constexpr Size kSmall{800, 600};
constexpr Size kCommon{1280, 800};

// The history selects the chat before the start, so no navigation is needed, and the whole desktop
// view is examined, not the conversation alone.
QWidget* chatPage(TamselApp& app)
{
    return app.view();
}

QWidget* pluginCatalog(TamselApp& app)
{
    app.view()->setCustomization(CustomizationSelection{CustomizationSelection::Kind::catalog, {}});
    app.view()->openArea(Area::customize);
    uitest::settle();
    QWidget* page = nullptr;
    // The page is looked up afresh on each poll, as it may be built after the area opens. If it is
    // never found, null goes back and the test fails on it.
    pumpUntil([&] {
        page = app.window()->findChild<QWidget*>(QStringLiteral("PluginCatalogPage"));
        return page && page->isVisible();
    }, 5000);
    return page;
}

// Fixed, not random, so that the seeding functions and serverPage() name the same server without
// passing an id between them.
const QUuid kServer = QUuid::fromString(QStringLiteral("6A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9"));

// A server with tools whose descriptions are of an ordinary length, and one of pages.
void seedServer(AppHome& home, History&)
{
    MCPServer server;
    server.id = kServer;
    server.revision = QUuid::createUuid();
    server.name = QStringLiteral("代码仓库");
    server.endpoint = QUrl(QStringLiteral("https://mcp.example.com/mcp"));
    server.discovered = true;
    // The third description is a 60-character sentence repeated 60 times, 3600 characters, which
    // puts it on the long side of the 1000 that toolDescriptionsClamped() splits at; the other two
    // stay far below.
    const QStringList descriptions{
        QStringLiteral("Search for repositories on GitHub by name, topic or language."),
        QStringLiteral("创建一个新的议题，可以指定标题、正文、标签和负责人。"),
        QStringLiteral("Read a file of a repository at a branch, a tag or a commit. ").repeated(60),
    };
    for (qsizetype i = 0; i < descriptions.size(); ++i)
        server.tools.append(MCPFunction{QStringLiteral("tool_%1").arg(i), descriptions[i], QByteArrayLiteral("{\"type\":\"object\"}")});
    // The value is a JSON array holding this one server and replaces whatever stood under the key.
    // It is written before the app starts, through the row's prepare step.
    home.home.defaults().setValue(MCPTools::storageKey,
                                  QJsonDocument(QJsonArray{server.toJson()}).toJson(QJsonDocument::Compact));
}

// A server of 512 tools, the most a listing keeps, with descriptions of one to three lines.
void seedManyTools(AppHome& home, History&)
{
    MCPServer server;
    server.id = kServer;
    server.revision = QUuid::createUuid();
    server.name = QStringLiteral("代码仓库");
    server.endpoint = QUrl(QStringLiteral("https://mcp.example.com/mcp"));
    server.discovered = true;
    // The descriptions run through 60, 120, 180 and 240 characters and begin again: tool_3 has
    // four sentences, tool_4 one. Neighbouring rows thus differ in height.
    for (int i = 0; i < 512; ++i)
        server.tools.append(MCPFunction{QStringLiteral("tool_%1").arg(i),
                                        QStringLiteral("Read a file of a repository at a branch, a tag or a commit. ").repeated(1 + i % 4),
                                        QByteArrayLiteral("{\"type\":\"object\"}")});
    home.home.defaults().setValue(MCPTools::storageKey,
                                  QJsonDocument(QJsonArray{server.toJson()}).toJson(QJsonDocument::Compact));
}

QWidget* serverPage(TamselApp& app)
{
    app.view()->setCustomization(CustomizationSelection::server(kServer));
    app.view()->openArea(Area::customize);
    uitest::settle();
    QWidget* page = nullptr;
    pumpUntil([&] {
        // The page counts as found once a tool widget exists as well, so it is not measured while
        // its list is still empty.
        QWidget* tool = app.window()->findChild<QWidget*>(QStringLiteral("PluginServerTool"));
        page = tool ? app.window()->findChild<QWidget*>(QStringLiteral("PluginServerPage")) : nullptr;
        return page && page->isVisible();
    }, 5000);
    return page;
}

// Each tool's description a few lines tall at most, a long one cut with "…" and whole in its tooltip.
void toolDescriptionsClamped(QWidget* page)
{
    const QList<ClampedText*> descriptions = page->findChildren<ClampedText*>(QStringLiteral("PluginServerToolDescription"));
    // Three is the number of tools seedServer() stores, so this check belongs to rows using that
    // seed; the rows with 512 tools leave it out.
    ASSERT_EQ(descriptions.size(), 3);
    for (ClampedText* description : descriptions) {
        SCOPED_TRACE(description->text().left(30).toStdString());
        // At most three lines, measured in the description's own font, with one pixel to spare.
        EXPECT_LE(description->height(), 3 * description->fontMetrics().lineSpacing() + 1);
        const QString shown = description->shownLines().join(QString());
        if (description->text().size() > 1000) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
            // A tooltip holds as much as stands on a screen.
            const QString tip = QTextDocumentFragment::fromHtml(description->toolTip()).toPlainText();
            EXPECT_TRUE(tip.startsWith(description->text().left(1000))) << "the tooltip does not hold the description";
        } else {
            // Compared character for character, more strictly than in expectWhole(), which leaves
            // white space out.
            EXPECT_EQ(shown, description->text()) << "an ordinary description is cut";
        }
    }
}

// An area of the window, as the workspace menu opens it.
std::function<QWidget*(TamselApp&)> area(Area which, CustomizationSelection selection = CustomizationSelection::catalog())
{
    // Both values are captured by copy because the table of rows is built before an app exists and
    // the function runs much later. It returns the whole view, so the texts around the area are
    // tested along with it.
    return [which, selection](TamselApp& app) -> QWidget* {
        app.view()->setCustomization(selection);
        app.view()->openArea(which);
        uitest::settle();
        return app.view();
    };
}

// The same with the user's own ordinary items in it first.
std::function<QWidget*(TamselApp&)> withItems(Area which, CustomizationSelection selection = CustomizationSelection::catalog())
{
    return [which, selection](TamselApp& app) -> QWidget* {
        const QString prompt = QStringLiteral("把本周的工作整理成周报：完成的事项、进行中的事项和下周计划，每项写一句话。");
        // The items are saved through the running app, not seeded in its home, and before the area
        // opens, so the page is first shown with them in place.
        app.workspace().library().save(PromptSkill{QUuid::createUuid(), QStringLiteral("周报整理"), prompt});
        ScheduledJob job;
        job.title = QStringLiteral("每周周报");
        job.prompt = prompt;
        job.weekday = 5;
        job.hour = 17;
        app.workspace().library().save(job, Timestamp::fromDateTime(QDateTime::currentDateTimeUtc()));
        // Blocks until the library has made the file, so that opening the area does not race with
        // its creation.
        async::runBlocking(app.library().create(MaterialTemplate::checklist, QStringLiteral("本周周报")));
        // Choosing a role before the area opens sets the RoleDetail rows apart from the plain
        // Roles rows, which choose none.
        if (which == Area::roles)
            app.view()->setRoleID(GPTProfile::starterRoles().first().id);
        return area(which, selection)(app);
    };
}

// A project whose folder is a git repository with a change not yet committed.
void projectWithChange(AppHome& home, History& history)
{
    const QString folder = home.home.path() + QStringLiteral("/weekly-report");
    QDir().mkpath(folder);
    const auto git = [&](const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(folder);
        // The identity is given with each command because a commit needs one and the machine
        // running the test may have none configured. These options must stand before the git
        // subcommand.
        process.start(QStringLiteral("git"), QStringList{QStringLiteral("-c"), QStringLiteral("user.name=t"), QStringLiteral("-c"),
                                                         QStringLiteral("user.email=t@example.com")} + arguments);
        // The exit code is read only once the process has ended. A missing git or one that takes
        // over ten seconds fails the expectation, but the seeding carries on.
        EXPECT_TRUE(process.waitForFinished(10'000) && process.exitCode() == 0) << process.readAllStandardError().toStdString();
    };
    const auto write = [&](const QByteArray& bytes) {
        // WriteOnly empties an existing file, so a second call replaces the content. The file
        // closes at the end of the lambda, which puts the bytes on disk before the next git
        // command reads them.
        QFile file(folder + QStringLiteral("/notes.md"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Naming the branch keeps the repository the same whatever default branch the machine's git is
    // set to.
    git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    write("# 周报\n\n- 完成：接口联调\n");
    git({QStringLiteral("add"), QStringLiteral("-A")});
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("第一版周报")});
    // Written after the commit and not added, so the working tree differs from the commit by one
    // new line.
    write("# 周报\n\n- 完成：接口联调\n- 进行中：性能测试\n");
    history.projects = QList<LocalProject>{uitest::project(QStringLiteral("周报项目"), folder)};
}

// The right pane over the chat, showing the file the reply's run wrote.
QWidget* inspector(TamselApp& app)
{
    // Walks from the selected chat to its last message, that message's run and the run's first
    // operation, whose preview is shown. A missing link returns null, which the test reports as a
    // page that did not open.
    const std::optional<QUuid> chat = app.workspace().selected();
    const Conversation* conversation = chat ? app.workspace().history().conversation(*chat) : nullptr;
    if (!conversation || !conversation->messages.last().runID)
        return nullptr;
    const ::Run* run = app.workspace().history().run(*conversation->messages.last().runID);
    if (!run || !run->operations || run->operations->isEmpty() || !run->operations->first().codePreview)
        return nullptr;
    app.view()->openInspector(*run->operations->first().codePreview, run->id);
    uitest::settle();
    return app.view();
}

// A page of the settings center, opened over the window.
std::function<QWidget*(TamselApp&)> settings(SettingsPage page)
{
    return [page](TamselApp& app) -> QWidget* {
        app.workspace().setShowAccess(true);
        SettingsCenterView* view = nullptr;
        // The view is searched below the main window, which also finds a sheet that is a window of
        // its own, since it is still a child object. The row's size applies to the main window,
        // while the texts are measured against the sheet.
        pumpUntil([&] {
            view = app.window()->findChild<SettingsCenterView*>();
            return view && view->isVisible();
        }, 5000);
        if (!view)
            return nullptr;
        SettingsCenterState state;
        // setState() is handed a whole state, not just a page, so the presented flag is set along
        // with it.
        state.isPresented = true;
        state.page = page;
        view->setState(state);
        uitest::settle();
        return view;
    };
}

// Pages come in pairs, one row per size, so a failure under one name shows which width breaks the
// layout. Names must be unique and made of letters and digits, as they become test names. A new
// page needs an opener, and a seed if its content must exist before the start.
const PageRow kRows[] = {
    {"ChatSmall", kSmall, chatPage},
    {"ChatCommon", kCommon, chatPage},
    {"PluginCatalogSmall", kSmall, pluginCatalog},
    {"PluginCatalogCommon", kCommon, pluginCatalog},
    {"PluginServerSmall", kSmall, serverPage, seedServer, toolDescriptionsClamped},
    {"PluginServerCommon", kCommon, serverPage, seedServer, toolDescriptionsClamped},
    {"PluginServerManyToolsSmall", kSmall, serverPage, seedManyTools},
    {"PluginServerManyToolsCommon", kCommon, serverPage, seedManyTools},
    {"InspectorSmall", kSmall, inspector},
    {"InspectorCommon", kCommon, inspector},
    {"SkillsSmall", kSmall, area(Area::customize, CustomizationSelection::skills())},
    {"SkillsCommon", kCommon, area(Area::customize, CustomizationSelection::skills())},
    {"ProjectsSmall", kSmall, area(Area::projects)},
    {"ProjectsCommon", kCommon, area(Area::projects)},
    {"LibrarySmall", kSmall, area(Area::files)},
    {"LibraryCommon", kCommon, area(Area::files)},
    {"SchedulesSmall", kSmall, area(Area::schedules)},
    {"SchedulesCommon", kCommon, area(Area::schedules)},
    {"RolesSmall", kSmall, area(Area::roles)},
    {"RolesCommon", kCommon, area(Area::roles)},
    {"ReviewSmall", kSmall, area(Area::review)},
    {"ProjectWithChangeSmall", kSmall, area(Area::projects), projectWithChange},
    {"ProjectWithChangeCommon", kCommon, area(Area::projects), projectWithChange},
    {"ReviewCommon", kCommon, area(Area::review)},
    {"SkinsSmall", kSmall, area(Area::skins)},
    {"SkinsCommon", kCommon, area(Area::skins)},
    {"TasksSmall", kSmall, area(Area::tasks)},
    {"TasksCommon", kCommon, area(Area::tasks)},
    {"OwnSkillsSmall", kSmall, withItems(Area::customize, CustomizationSelection::skills())},
    {"OwnSkillsCommon", kCommon, withItems(Area::customize, CustomizationSelection::skills())},
    {"OwnSchedulesSmall", kSmall, withItems(Area::schedules)},
    {"OwnSchedulesCommon", kCommon, withItems(Area::schedules)},
    {"OwnLibrarySmall", kSmall, withItems(Area::files)},
    {"OwnLibraryCommon", kCommon, withItems(Area::files)},
    {"RoleDetailSmall", kSmall, withItems(Area::roles)},
    {"RoleDetailCommon", kCommon, withItems(Area::roles)},
    {"SettingsGeneralSmall", kSmall, settings(SettingsPage::general)},
    {"SettingsGeneralCommon", kCommon, settings(SettingsPage::general)},
    {"SettingsSkinsSmall", kSmall, settings(SettingsPage::skins)},
    {"SettingsSkinsCommon", kCommon, settings(SettingsPage::skins)},
    {"SettingsConnectionsSmall", kSmall, settings(SettingsPage::connections)},
    {"SettingsConnectionsCommon", kCommon, settings(SettingsPage::connections)},
    {"SettingsAccessSmall", kSmall, settings(SettingsPage::access)},
    {"SettingsAccessCommon", kCommon, settings(SettingsPage::access)},
    {"SettingsExtensionsSmall", kSmall, settings(SettingsPage::extensions)},
    {"SettingsExtensionsCommon", kCommon, settings(SettingsPage::extensions)},
    {"SettingsServerToolsSmall", kSmall, settings(SettingsPage::extensions), seedServer},
    {"SettingsServerToolsCommon", kCommon, settings(SettingsPage::extensions), seedServer},
    {"SettingsServerManyToolsSmall", kSmall, settings(SettingsPage::extensions), seedManyTools},
    {"SettingsServerManyToolsCommon", kCommon, settings(SettingsPage::extensions), seedManyTools},
    {"SettingsArchiveSmall", kSmall, settings(SettingsPage::archive)},
    {"SettingsArchiveCommon", kCommon, settings(SettingsPage::archive)},
};

// The row's name replaces GoogleTest's running index, giving names such as
// Pages/PagesAtWindowSizes.ShowEveryTextApartAndWhole/ChatSmall that can be filtered and do not
// shift when rows are added.
INSTANTIATE_TEST_SUITE_P(Pages, PagesAtWindowSizes, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<PageRow>& info) { return std::string(info.param.name); });

}  // namespace
