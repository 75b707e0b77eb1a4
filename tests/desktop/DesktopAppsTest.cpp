/*
 * Exercises the desktop tools through the real dispatcher while the session, the accessibility
 * tree and the text recogniser are fakes held in memory. Each call passes the argument checks, the
 * approval card where the access mode wants one and the permission callback before it reaches the
 * fakes, and the tests compare what each stage recorded. inspect_window hands out control ids that
 * are kept in a shared table, and press_button and fill_app_field use them up. A test that acts
 * more than once therefore has to inspect again in between. Changing the fakes between two calls,
 * or while a card is up, stands for the desktop changing under the tool.
 */
#include "DesktopFakes.h"
#include "desktop/DesktopToolFamilies.h"
#include "tools/ToolTestSupport.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace desktoptest;
using tooltest::thrownMessage;

namespace {

// Process id that ties the fake application to its windows, both in the window list and in the
// accessibility tree.
const qint64 probe = 42;

// The desktop families in a dispatcher over a workspace, with a fake
// session: one application with one window of a field and a button.
class DesktopApps_ : public tooltest::ToolFixture {
protected:
    // The tools are built over these objects, so whatever a test changes in them is what the next
    // call finds.
    FakeAccessibility tree;
    FakeDesktopSystem system;
    DesktopControls controls;
    std::unique_ptr<DesktopApps> apps;
    std::unique_ptr<WindowText> windowText;
    // Permissions in the order the tools asked for them; the callback grants each one.
    QList<DesktopPermission> asked;
    // Targets of the desktop frame updates in order. images counts how many of those updates also
    // brought a picture.
    QList<VisualTarget> frames;
    int images = 0;

    void SetUp() override
    {
        tooltest::ToolFixture::SetUp();
        system.run(probe, QStringLiteral("org.example.Probe"), QStringLiteral("探针"), QStringLiteral("probe"));
        // inspect_window without a bundle_id looks at the front application, which most tests here
        // rely on.
        system.front = probe;
        // The installed entry, as opposed to the running process above. open_app shows its path on
        // the approval card.
        system.entries.append({QStringLiteral("org.example.Probe"), QStringLiteral("探针"), QStringLiteral("probe"),
                               QString(), QStringLiteral("/usr/share/applications/org.example.Probe.desktop")});
        // One window in this list lets read_window_text read at once; with several it asks for a
        // window_id first.
        system.windowList = {X11Window{9, probe, QStringLiteral("主窗口"), QRect(0, 0, 800, 600)}};
        // The window marked active is the one inspected. The second window added below exists so
        // that a test can move the flag.
        tree.window(probe, QStringLiteral("w"), QStringLiteral("主窗口"), QRect(0, 0, 800, 600)).active = true;
        tree.add(QStringLiteral("field"), QStringLiteral("w"), AccessibleRole::textField, QStringLiteral("城市"));
        // The frame gives the button a known centre, which the press test compares with the
        // reported screen point.
        tree.add(QStringLiteral("go"), QStringLiteral("w"), AccessibleRole::button, QStringLiteral("查询")).frame =
            QRect(100, 100, 80, 30);
        tree.window(probe, QStringLiteral("w2"), QStringLiteral("第二窗口"), QRect(50, 50, 400, 300));

        apps = std::make_unique<DesktopApps>(tree, system, controls);
        // Replaces text recognition with a fixed answer, so tests check which window was captured
        // and not how well it was read.
        windowText = std::make_unique<WindowText>(tree, system, [](QImage) -> QCoro::Task<QString> {
            co_return QStringLiteral("识别的文字");
        });
        DesktopToolServices services;
        services.apps = apps.get();
        services.windowText = windowText.get();
        services.authorize = [this](RunContext, DesktopPermission permission, QString) -> QCoro::Task<> {
            asked.append(permission);
            co_return;
        };
        // Called with a target alone or with a target and a picture, so the two are counted apart.
        services.updateDesktopFrame = [this](const RunContext&, const VisualTarget& target,
                                             const std::optional<QImage>& image) -> QCoro::Task<> {
            frames.append(target);
            images += image ? 1 : 0;
            co_return;
        };
        dispatcher->add(std::make_unique<DesktopToolFamily>(services));
        dispatcher->add(std::make_unique<WindowTextToolFamily>(services));
    }

    ToolRequest request(const QString& name, const QJsonObject& arguments, Access mode)
    {
        ToolRequest r = tooltest::ToolFixture::request(name, arguments, mode);
        ToolListRequest list;
        list.includeDesktop = true;
        r.offered = toolcatalogue::names(dispatcher->toolDefinitions(list));
        return r;
    }

    QString call(const QString& name, const QJsonObject& arguments = {}, Access mode = Access::full)
    {
        begin(name, arguments);
        return async::runBlocking(dispatcher->invoke(request(name, arguments, mode), turn, context));
    }

    // For calls that must be refused: returns the message of the error the tool threw.
    QString failure(const QString& name, const QJsonObject& arguments = {}, Access mode = Access::full)
    {
        return thrownMessage([&] { call(name, arguments, mode); });
    }

    // Returns what follows "id=" on the first line naming the label, or an empty string.
    QString idOf(const QString& listing, const QString& label)
    {
        for (const QString& line : listing.split(u'\n'))
            if (line.contains(QStringLiteral("「") + label + QStringLiteral("」")))
                return line.section(QStringLiteral("id="), 1);
        return {};
    }
};

TEST_F(DesktopApps_, OffersFiveToolsAndTheWindowTextToolOnlyWithDesktop)
{
    ToolListRequest list;
    // With the default request the desktop tools are not offered at all.
    EXPECT_FALSE(toolcatalogue::names(dispatcher->toolDefinitions(list)).contains(QStringLiteral("list_apps")));
    list.includeDesktop = true;
    const QSet<QString> names = toolcatalogue::names(dispatcher->toolDefinitions(list));
    // The first five belong to DesktopApps and the last to the window text family, which is why
    // handles rejects read_window_text below.
    for (const char* name : {"list_apps", "open_app", "inspect_window", "press_button", "fill_app_field",
                             "read_window_text"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(DesktopApps::handles(QStringLiteral("inspect_window")));
    // Tool names are matched with their case.
    EXPECT_FALSE(DesktopApps::handles(QStringLiteral("Inspect_Window")));
    EXPECT_FALSE(DesktopApps::handles(QStringLiteral("read_window_text")));
}

// The card of a control in a window without a title names the window as the inspection does.
TEST_F(DesktopApps_, TheCardOfAnUntitledWindowNamesItUntitled)
{
    // The title is cleared in the accessibility tree and in the window list, so neither can supply
    // a name.
    tree.at(QStringLiteral("w")).name = QString();
    system.windowList.first().title.clear();
    approvals.answers = {QStringLiteral("yes")};
    const QString listing = call(QStringLiteral("inspect_window"));
    EXPECT_TRUE(listing.startsWith(QStringLiteral("探针 · 无标题窗口\n"))) << listing.toStdString();
    EXPECT_EQ(call(QStringLiteral("press_button"), {{QStringLiteral("id"), idOf(listing, QStringLiteral("查询"))}},
                   Access::ask),
              QStringLiteral("已按下 探针 窗口中的「查询」。"));
    // The inspection ran with full access and raised no card, so the single card is that of the
    // press.
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards[0].target, QStringLiteral("探针 · 无标题窗口\n「查询」"));
}

TEST_F(DesktopApps_, InspectPressAndFillUnderTheApprovalRule)
{
    // One answer for each expected card: the scoped inspection, the fill and the last press. The
    // calls left at full access raise none, and the count of three at the end confirms it.
    approvals.answers = {QStringLiteral("yes"), QStringLiteral("yes"), QStringLiteral("yes")};
    const QString listing = call(QStringLiteral("inspect_window"), {}, Access::scoped);
    EXPECT_TRUE(listing.startsWith(QStringLiteral("探针 · 主窗口\n"))) << listing.toStdString();
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards[0].action, QStringLiteral("读取应用窗口"));
    EXPECT_EQ(asked, QList<DesktopPermission>{DesktopPermission::accessibility});
    EXPECT_EQ(run().steps.last(), QStringLiteral("已查看应用窗口"));

    const QString press = idOf(listing, QStringLiteral("查询"));
    const QString field = idOf(listing, QStringLiteral("城市"));
    // An id is bound to the kind of control it was issued for. The wrong tool is refused without
    // using the id up, since the fill right after still works with it.
    EXPECT_EQ(failure(QStringLiteral("press_button"), {{QStringLiteral("id"), field}}),
              QStringLiteral("此控件已失效或类型不符，请先读取目标应用窗口。"));
    EXPECT_EQ(call(QStringLiteral("fill_app_field"), {{QStringLiteral("id"), field}, {QStringLiteral("text"), QStringLiteral("上海")}},
                   Access::ask),
              QStringLiteral("已填写 探针 窗口中的「城市」。"));
    // The card shows the text to be entered, so the user approves the content and not just the
    // field.
    EXPECT_EQ(approvals.cards[1].target, QStringLiteral("探针 · 主窗口\n「城市」\n将填写：上海"));
    EXPECT_EQ(tree.filled.value(QStringLiteral("field")), QStringLiteral("上海"));
    // Acting voided every id of the inspection.
    EXPECT_EQ(failure(QStringLiteral("press_button"), {{QStringLiteral("id"), press}}),
              QStringLiteral("此控件已失效或类型不符，请先读取目标应用窗口。"));

    const QString again = idOf(call(QStringLiteral("inspect_window"), {{QStringLiteral("bundle_id"), QStringLiteral("org.example.Probe")}}),
                               QStringLiteral("查询"));
    // The same button gets a new id at each inspection, so an old one cannot come to point at
    // something else.
    EXPECT_NE(again, press);
    // Drops the frames of the earlier steps so that the first one left belongs to the press.
    frames.clear();
    EXPECT_EQ(call(QStringLiteral("press_button"), {{QStringLiteral("id"), again}}, Access::ask),
              QStringLiteral("已按下 探针 窗口中的「查询」。"));
    EXPECT_EQ(tree.pressed, QStringList{QStringLiteral("go")});
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_TRUE(frames.first().isAction);
    // The centre of the button's frame: 100 + 80/2 = 140 and 100 + 30/2 = 115. Integer
    // QRect::center() would give 139 and 114, so the point has to be worked out in floating point.
    EXPECT_EQ(frames.first().screenPoint, QPointF(140, 115));
    EXPECT_EQ(approvals.cards.size(), 3);
}

TEST_F(DesktopApps_, ADeclinedCardKeepsTheIdAndAWindowSwitchDuringTheCardPressesNothing)
{
    const QString id = idOf(call(QStringLiteral("inspect_window")), QStringLiteral("查询"));
    approvals.answers = {QStringLiteral("no")};
    EXPECT_EQ(failure(QStringLiteral("press_button"), {{QStringLiteral("id"), id}}, Access::ask),
              QStringLiteral("你已拒绝「按下应用按钮」，任务已停止。"));
    // A refusal by the user happens before anything is touched, so the id stays valid and is used
    // again below.
    ASSERT_NE(controls.find(id), nullptr);

    approvals.answers = {QStringLiteral("yes")};
    // Runs while the card is waiting, so the user approves a press for a window that is no longer
    // the active one.
    approvals.onCard = [this] {
        tree.at(QStringLiteral("w")).active = false;
        tree.at(QStringLiteral("w2")).active = true;
    };
    EXPECT_EQ(failure(QStringLiteral("press_button"), {{QStringLiteral("id"), id}}, Access::ask),
              QStringLiteral("控件或窗口已变化。请重新读取窗口后再操作。"));
    EXPECT_TRUE(tree.pressed.isEmpty());
    // A failed last check empties the whole table, unlike the declined card above, so the only way
    // on is a new inspection.
    EXPECT_TRUE(controls.isEmpty());
}

TEST_F(DesktopApps_, AChangedLabelOrDisabledControlIsRefusedAtTheLastCheck)
{
    // Changes the button's label, its enabled state and the window's title in turn, each after the
    // id was issued. The calls have full access, which shows that the check does not depend on a
    // card.
    for (int variant = 0; variant < 3; ++variant) {
        // Inspected anew in each round, because the refusal of the round before voided the ids.
        const QString id = idOf(call(QStringLiteral("inspect_window")), QStringLiteral("查询"));
        AccessibleElement& button = tree.at(QStringLiteral("go"));
        if (variant == 0)
            button.name = QStringLiteral("删除");
        else if (variant == 1)
            button.enabled = false;
        else
            tree.at(QStringLiteral("w")).name = QStringLiteral("另一个标题");
        EXPECT_EQ(failure(QStringLiteral("press_button"), {{QStringLiteral("id"), id}}),
                  QStringLiteral("控件或窗口已变化。请重新读取窗口后再操作。"))
            << variant;
        // Puts back all three values whichever was changed, so each round starts from the same
        // tree.
        button.name = QStringLiteral("查询");
        button.enabled = true;
        tree.at(QStringLiteral("w")).name = QStringLiteral("主窗口");
    }
    EXPECT_TRUE(tree.pressed.isEmpty());
}

TEST_F(DesktopApps_, BadArgumentsFailBeforeAnyCard)
{
    const QString badID = QStringLiteral("请提供有效的应用 bundle ID。");
    // An empty part between dots, a space, an empty id, one of 256 characters and one with a
    // leading dot.
    for (const QString& id : {QStringLiteral("org..x"), QStringLiteral("org x"), QString(), QString(256, u'a'),
                              QStringLiteral(".org")})
        EXPECT_EQ(failure(QStringLiteral("open_app"), {{QStringLiteral("bundle_id"), id}}, Access::ask), badID)
            << id.toStdString();
    // A number is refused and not turned into text.
    EXPECT_EQ(failure(QStringLiteral("open_app"), {{QStringLiteral("bundle_id"), 5}}, Access::ask), badID);
    // A well formed id of an application that is not installed gets its own message, still without
    // a card.
    EXPECT_EQ(failure(QStringLiteral("open_app"), {{QStringLiteral("bundle_id"), QStringLiteral("xterm")}}, Access::ask),
              QStringLiteral("本机未找到应用 xterm。"));

    const QString id = idOf(call(QStringLiteral("inspect_window")), QStringLiteral("城市"));
    const QString badText = QStringLiteral("请输入 4096 字节以内的单行文本。");
    // A line break, a tab and one byte over the limit. The full 4096 bytes are accepted at the end
    // of the test, so the limit is inclusive.
    for (const QString& text : {QStringLiteral("a\nb"), QStringLiteral("a\tb"), QString(4097, u'a')})
        EXPECT_EQ(failure(QStringLiteral("fill_app_field"), {{QStringLiteral("id"), id}, {QStringLiteral("text"), text}},
                          Access::ask),
                  badText);
    // A missing text is an error and is not read as an empty one.
    EXPECT_EQ(failure(QStringLiteral("fill_app_field"), {{QStringLiteral("id"), id}}, Access::ask), badText);
    EXPECT_TRUE(approvals.cards.isEmpty());
    // Bad arguments do not use the id up, so the caller can correct them without inspecting again.
    EXPECT_NE(controls.find(id), nullptr);
    EXPECT_EQ(call(QStringLiteral("fill_app_field"), {{QStringLiteral("id"), id}, {QStringLiteral("text"), QString(4096, u'a')}}),
              QStringLiteral("已填写 探针 窗口中的「城市」。"));
}

TEST_F(DesktopApps_, TheAppItselfAndTheSessionsPromptsAreRefused)
{
    struct Row {
        qint64 pid;
        const char* id;
        const char* program;
    };
    // The app itself, password and authorisation prompts, the system settings and the panel. The
    // pinentry row has no id, so the program name alone has to be enough to refuse it.
    const Row rows[] = {{1, "org.example.Self", "tamsel"},
                        {50, "polkit-gnome-authentication-agent-1", "polkit-gnome-authentication-agent-1"},
                        {51, "", "pinentry-gnome3"},
                        {52, "org.gnome.keyring.SystemPrompter", "gcr-prompter"},
                        {53, "ssh-askpass", "ssh-askpass"},
                        {54, "org.gnome.Settings", "gnome-control-center"},
                        {55, "xfce4-panel", "xfce4-panel"}};
    for (const Row& row : rows) {
        // The display name is the same meaningless text in every row, so no refusal can rest on
        // it.
        const RunningApplication app{row.pid, QString::fromUtf8(row.id), QStringLiteral("x"), QString::fromUtf8(row.program)};
        EXPECT_THROW(apps->checkTarget(app), WorkspaceError) << row.program;
    }
    // An ordinary application passes, which shows that the check does not simply refuse
    // everything.
    EXPECT_NO_THROW(apps->checkTarget(system.apps.first()));

    // Fills the control table first, so the empty table at the end shows that a refused inspection
    // also voids the ids issued before it.
    call(QStringLiteral("inspect_window"));
    system.run(1, QStringLiteral("org.example.Self"), QStringLiteral("Tamsel"), QStringLiteral("tamsel"));
    system.front = 1;
    EXPECT_EQ(failure(QStringLiteral("inspect_window")),
              QStringLiteral("Tamsel 的批准窗口及系统授权窗口由你直接操作。请指定要处理的其他应用。"));
    EXPECT_TRUE(controls.isEmpty());
}

TEST_F(DesktopApps_, ListAndOpenApplications)
{
    system.run(43, QStringLiteral("xterm"), QStringLiteral("XTerm"), QStringLiteral("xterm"));
    // An application without an id cannot be addressed by the other tools and is missing from the
    // expected list.
    system.run(44, QString(), QStringLiteral("无名"), QStringLiteral("helper"));
    // XTerm was started after the probe yet comes first, so the list does not follow the order of
    // starting.
    EXPECT_EQ(call(QStringLiteral("list_apps")), QStringLiteral("XTerm · xterm\n探针 · org.example.Probe"));
    EXPECT_EQ(run().steps.last(), QStringLiteral("已查看运行中的应用"));

    frames.clear();
    approvals.answers = {QStringLiteral("yes")};
    EXPECT_EQ(call(QStringLiteral("open_app"), {{QStringLiteral("bundle_id"), QStringLiteral("org.example.Probe")}}, Access::ask),
              QStringLiteral("已打开 探针（org.example.Probe）。"));
    // Names the desktop file as well as the id, so the user sees which entry would be started.
    EXPECT_EQ(approvals.cards.last().target,
              QStringLiteral("org.example.Probe\n/usr/share/applications/org.example.Probe.desktop"));
    EXPECT_EQ(system.opened, QStringList{QStringLiteral("org.example.Probe")});
    // The step's target first, then its silent picture.
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(images, 1);
    // The picture's target carries the title of the application's window.
    EXPECT_EQ(frames.last().windowTitle, QStringLiteral("主窗口"));

    // With this flag off the application is still opened and its target reported, but no picture
    // follows.
    system.screen = false;
    frames.clear();
    images = 0;
    call(QStringLiteral("open_app"), {{QStringLiteral("bundle_id"), QStringLiteral("org.example.Probe")}});
    EXPECT_EQ(frames.size(), 1);
    EXPECT_EQ(images, 0);
}

TEST_F(DesktopApps_, ReadWindowTextAsksForTheScreenAndReadsOneWindow)
{
    approvals.answers = {QStringLiteral("yes")};
    EXPECT_EQ(call(QStringLiteral("read_window_text"), {{QStringLiteral("bundle_id"), QStringLiteral("org.example.Probe")}},
                   Access::ask),
              QStringLiteral("识别的文字"));
    EXPECT_EQ(approvals.cards[0].target, QStringLiteral("探针\norg.example.Probe"));
    // Reading the picture of a window needs the screen permission alone, not the accessibility
    // one.
    EXPECT_EQ(asked, QList<DesktopPermission>{DesktopPermission::screen});
    ASSERT_EQ(system.captures.size(), 1);
    // The capture is asked for at twice the window's 800 by 600.
    EXPECT_EQ(system.captures[0].second, QSize(1600, 1200));
    EXPECT_EQ(run().steps.last(), QStringLiteral("已检查应用窗口画面"));

    EXPECT_EQ(failure(QStringLiteral("read_window_text"), {{QStringLiteral("bundle_id"), QString(240, u'a')}}),
              QStringLiteral("请先选择一个正在运行的应用。"));
    // The only window in the list has id 9, so 77 stands for one that has closed since it was
    // chosen.
    EXPECT_EQ(failure(QStringLiteral("read_window_text"),
                      {{QStringLiteral("bundle_id"), QStringLiteral("org.example.Probe")}, {QStringLiteral("window_id"), 77}}),
              QStringLiteral("该窗口已经关闭或不再可见。"));

    // Adds ids 100 to 133, the first without a title, to the window already there, which makes 35
    // windows before the flat one below.
    for (int i = 0; i < 34; ++i)
        system.windowList.append(X11Window{quint32(100 + i), probe, i == 0 ? QString() : QStringLiteral("窗%1").arg(i),
                                           QRect(0, 0, 300, 200)});
    system.windowList.append(X11Window{500, probe, QStringLiteral("面板"), QRect(0, 0, 300, 1)});
    system.captures.clear();
    const QString choice =
        call(QStringLiteral("read_window_text"), {{QStringLiteral("bundle_id"), QStringLiteral("org.example.Probe")}});
    const QStringList lines = choice.split(u'\n');
    EXPECT_EQ(lines[0], QStringLiteral("请选择 window_id："));
    EXPECT_EQ(lines.size(), 31);
    EXPECT_EQ(lines[2], QStringLiteral("100 · 窗口"));
    // Nothing is captured until a window has been chosen.
    EXPECT_TRUE(system.captures.isEmpty());
}

}  // namespace
