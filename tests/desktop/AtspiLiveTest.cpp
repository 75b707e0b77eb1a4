// The desktop tools against real applications on a real accessibility bus.
// Runs only inside run-atspi-session.sh (the ctest "desktop.AtspiSession").
#include "desktop/DesktopPermissionStore.h"
#include "desktop/DesktopToolFamilies.h"
#include "platform/AccessibilityStatus.h"
#include "platform/AtspiAccessibility.h"
#include "platform/X11Windows.h"
#include "tools/ToolTestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using tooltest::thrownMessage;

namespace {

const QString probe = QStringLiteral("org.tamsel.DesktopProbe");

// Runs the tools against the shared accessibility bus, desktop system and control table, where
// DesktopAppsTest.cpp uses fakes. Because that state is shared by the whole process and the
// windows are real, one test's window changes are still there when the next begins.
class AtspiLive : public tooltest::ToolFixture {
protected:
    // DesktopToolServices carries only raw pointers to these, so the fixture owns them for as long
    // as a test calls the tools.
    std::unique_ptr<DesktopApps> apps;
    std::unique_ptr<WindowText> windowText;
    std::unique_ptr<DesktopPermissionStore> permissions;

    void SetUp() override
    {
        // The check comes before the base SetUp, so outside the session nothing is built.
        // GTEST_SKIP returns from SetUp, and gtest then leaves the test body out.
        if (qEnvironmentVariable("TAMSEL_ATSPI_LIVE") != u"1")
            GTEST_SKIP() << "runs in the desktop.AtspiSession test only";
        tooltest::ToolFixture::SetUp();
        apps = std::make_unique<DesktopApps>(AtspiAccessibility::shared(), LinuxDesktopSystem::shared(),
                                             DesktopControls::shared());
        windowText = std::make_unique<WindowText>(AtspiAccessibility::shared(), LinuxDesktopSystem::shared());
        permissions = std::make_unique<DesktopPermissionStore>();
        DesktopToolServices services;
        services.apps = apps.get();
        services.windowText = windowText.get();
        // The lambda copies this plain pointer, so it stays usable after SetUp's locals are gone.
        DesktopPermissionStore* store = permissions.get();
        services.authorize = [store](RunContext context, DesktopPermission permission, QString target) {
            return store->require(permission, target, {}, {}, context.cancellation);
        };
        dispatcher->add(std::make_unique<DesktopToolFamily>(services));
        dispatcher->add(std::make_unique<WindowTextToolFamily>(services));
        // Earlier tests may have left the second window or the factory's window in front. Tests
        // that take frontWindow() as the probe's main window rely on this line.
        activate(QStringLiteral("探针主窗口"));
    }

    // xdotool hands the windows found by the name search on to windowactivate, and --sync waits
    // until the activation has happened. The exit code is dropped, so a title that matches nothing
    // shows up only in a later expectation.
    static void activate(const QString& title)
    {
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--name"), title, QStringLiteral("windowactivate"),
                           QStringLiteral("--sync")});
        QThread::msleep(400);  // the bridge reports the new active window
    }

    // Hides the base version in order to replace offered with the names the dispatcher defines
    // when desktop tools are included. They are left out of that list by default.
    ToolRequest request(const QString& name, const QJsonObject& arguments, Access mode)
    {
        ToolRequest r = tooltest::ToolFixture::request(name, arguments, mode);
        ToolListRequest list;
        list.includeDesktop = true;
        r.offered = toolcatalogue::names(dispatcher->toolDefinitions(list));
        return r;
    }

    // Blocks until the coroutine ends. A tool's refusal arrives as an exception, which is why
    // tests of refusals wrap this in thrownMessage. The default full access raises no approval
    // card; a test that wants one passes Access::ask.
    QString call(const QString& name, const QJsonObject& arguments = {}, Access mode = Access::full)
    {
        begin(name, arguments);
        return async::runBlocking(dispatcher->invoke(request(name, arguments, mode), turn, context));
    }

    // The corner brackets make the label match whole, so 确定 does not find 「不确定」. From a line
    // ending in "id=abc" the result is "abc". The first matching line wins, and a label that is
    // not listed gives an empty string.
    static QString idOf(const QString& listing, const QString& label)
    {
        for (const QString& line : listing.split(u'\n'))
            if (line.contains(QStringLiteral("「") + label + QStringLiteral("」")))
                return line.section(QStringLiteral("id="), 1);
        return {};
    }

    // Reads the file anew on each call, so a polling loop sees lines the probe has written since
    // the last look.
    static QString probeLog()
    {
        return QString::fromUtf8(tooltest::readFile(qEnvironmentVariable("TAMSEL_PROBE_LOG")));
    }
};

TEST_F(AtspiLive, ListsOpensAndInspectsWithoutCredentialFields)
{
    EXPECT_TRUE(accessibilitystatus::granted());
    const QString list = call(QStringLiteral("list_apps"));
    // Each application is listed as its name, a middle dot and its id, and that id is what the
    // other tools take as bundle_id.
    EXPECT_TRUE(list.contains(QStringLiteral("探针 · ") + probe)) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("gtk3-widget-factory"))) << list.toStdString();
    EXPECT_EQ(call(QStringLiteral("open_app"), {{QStringLiteral("bundle_id"), probe}}),
              QStringLiteral("已打开 探针（") + probe + QStringLiteral("）。"));

    const QString listing = call(QStringLiteral("inspect_window"), {{QStringLiteral("bundle_id"), probe}});
    EXPECT_TRUE(listing.startsWith(QStringLiteral("探针 · 探针主窗口\n"))) << listing.toStdString();
    // Plain labels are looked for by their bare text, while fields and buttons carry a role word
    // and the label in brackets.
    for (const char* shown : {"欢迎使用探针", "Hello probe", "文本框「城市」", "按钮「确定」", "按钮「Cancel」"})
        EXPECT_TRUE(listing.contains(QString::fromUtf8(shown))) << shown << "\n" << listing.toStdString();
    // The "名称" field is named api_key_input only by its object name, which
    // the Qt 6.4 bridge does not publish as an accessible id.
    for (const char* hidden : {"登录", "验证码", "PIN码", "正文"})
        EXPECT_FALSE(listing.contains(QString::fromUtf8(hidden))) << hidden << "\n" << listing.toStdString();

    // Inspects a GTK application as well as the Qt probe, and by its id, since the probe's window
    // was the one brought forward.
    const QString factory = call(QStringLiteral("inspect_window"), {{QStringLiteral("bundle_id"), QStringLiteral("gtk3-widget-factory")}});
    EXPECT_TRUE(factory.contains(QStringLiteral("按钮「"))) << factory.toStdString();
}

TEST_F(AtspiLive, PressesAndFillsOnceThroughFreshIds)
{
    QString listing = call(QStringLiteral("inspect_window"), {{QStringLiteral("bundle_id"), probe}});
    const QString ok = idOf(listing, QStringLiteral("确定"));
    // Stops here when the button was not listed, as an empty id would make the press fail for an
    // unrelated reason.
    ASSERT_FALSE(ok.isEmpty()) << listing.toStdString();
    EXPECT_EQ(call(QStringLiteral("press_button"), {{QStringLiteral("id"), ok}}),
              QStringLiteral("已按下 探针 窗口中的「确定」。"));
    // The tool's reply can arrive before the probe has handled the click and written its log, so
    // the log is polled for up to three seconds.
    QElapsedTimer waited;
    waited.start();
    while (!probeLog().contains(QStringLiteral("pressed 确定")) && waited.elapsed() < 3000)
        QThread::msleep(50);
    EXPECT_TRUE(probeLog().contains(QStringLiteral("pressed 确定")));
    // A successful action voids the ids of its inspection, so the same id cannot press twice. That
    // is also why the field below needs a new inspect_window call.
    EXPECT_EQ(thrownMessage([&] { call(QStringLiteral("press_button"), {{QStringLiteral("id"), ok}}); }),
              QStringLiteral("此控件已失效或类型不符，请先读取目标应用窗口。"));

    listing = call(QStringLiteral("inspect_window"), {{QStringLiteral("bundle_id"), probe}});
    const QString city = idOf(listing, QStringLiteral("城市"));
    ASSERT_FALSE(city.isEmpty());
    // Copied before the fill, because the fill voids the id and find would no longer return the
    // target. The copy lets the test ask the bus for the same element afterwards.
    const ControlTarget field = *DesktopControls::shared().find(city);
    EXPECT_EQ(call(QStringLiteral("fill_app_field"),
                   {{QStringLiteral("id"), city}, {QStringLiteral("text"), QStringLiteral("上海 Shanghai")}}),
              QStringLiteral("已填写 探针 窗口中的「城市」。"));
    // The value is checked from two sides: what the accessibility bus now reports for the element,
    // and what the probe itself logged as received.
    const auto read = async::runBlocking(AtspiAccessibility::shared().element(field.item));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value, QStringLiteral("上海 Shanghai"));
    EXPECT_TRUE(probeLog().contains(QStringLiteral("city=上海 Shanghai")));
}

TEST_F(AtspiLive, AWindowSwitchDuringTheCardPressesNothing)
{
    const QString listing = call(QStringLiteral("inspect_window"), {{QStringLiteral("bundle_id"), probe}});
    const QString cancel = idOf(listing, QStringLiteral("Cancel"));
    // The card is answered with yes, so only the window switch can stop the press. The hook runs
    // while the card is up, which puts the switch between the inspection and the tool's last
    // check. Access::ask is needed for there to be a card at all.
    approvals.answers = {QStringLiteral("yes")};
    approvals.onCard = [] { activate(QStringLiteral("探针第二窗口")); };
    EXPECT_EQ(thrownMessage([&] { call(QStringLiteral("press_button"), {{QStringLiteral("id"), cancel}}, Access::ask); }),
              QStringLiteral("控件或窗口已变化。请重新读取窗口后再操作。"));
    // A press that did slip through would be logged a little later, so the test waits before it
    // takes the missing line as proof.
    QThread::msleep(300);
    EXPECT_FALSE(probeLog().contains(QStringLiteral("pressed Cancel")));
}

TEST_F(AtspiLive, ReadWindowTextReadsTheLabels)
{
    // The probe has more than one window, so a call without window_id returns a list to choose
    // from instead of text.
    const QString choice = call(QStringLiteral("read_window_text"), {{QStringLiteral("bundle_id"), probe}});
    ASSERT_TRUE(choice.startsWith(QStringLiteral("请选择 window_id：\n"))) << choice.toStdString();
    qint64 window = 0;
    // Each line starts with the window id and a space and ends with the title, so the first field
    // of "100 · 窗口" would be 100. The value stays 0 when no line has the title or the number does
    // not parse, and the assertion below catches both.
    for (const QString& line : choice.split(u'\n'))
        if (line.endsWith(QStringLiteral("探针主窗口")))
            window = line.section(u' ', 0, 0).toLongLong();
    ASSERT_NE(window, 0) << choice.toStdString();
    const QString text = call(QStringLiteral("read_window_text"),
                              {{QStringLiteral("bundle_id"), probe}, {QStringLiteral("window_id"), window}});
    // The text is recognised from a picture of the window, so either the Latin or the Chinese
    // label is enough.
    EXPECT_TRUE(text.contains(QStringLiteral("Hello probe")) || text.contains(QStringLiteral("欢迎使用探针")))
        << text.toStdString();
}

// The front-most ordinary window of the display.
X11Window frontWindow()
{
    // The first match is the front window only because stacking() lists windows from the top down.
    for (const X11Window& shown : x11windows::stacking())
        if (shown.normal && !shown.hidden)
            return shown;
    return X11Window();
}

// xdotool search exits with 0 when it finds a window. A missing xdotool gives a negative result
// from execute, so it also counts as not shown and the callers skip.
bool factoryShown()
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                         QStringLiteral("--class"), QStringLiteral("gtk3-widget-factory")})
           == 0;
}

// The factory's window moved over window and brought to the front, as a
// person would; the window it now covers.
X11Window coveredBy(quint32 window)
{
    // Both the move to 0,0 and the activation apply to the windows the search found, and each
    // waits for its effect through --sync.
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                       QStringLiteral("gtk3-widget-factory"), QStringLiteral("windowmove"), QStringLiteral("--sync"),
                       QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("windowactivate"), QStringLiteral("--sync")});
    // The new stacking order can lag behind the activation. Running out of the five seconds is not
    // reported here, so callers check again that the window is no longer in front.
    QElapsedTimer waited;
    waited.start();
    while (frontWindow().id == window && waited.elapsed() < 5000)
        QThread::msleep(50);
    // Looked up after the restacking, so the returned frame is current. A window that has gone
    // gives a default X11Window.
    for (const X11Window& shown : x11windows::stacking())
        if (shown.id == window)
            return shown;
    return X11Window();
}

// A running application's window behind another one comes to the front when
// it is opened again.
TEST_F(AtspiLive, OpeningARunningApplicationBringsItsWindowForward)
{
    if (!factoryShown())
        GTEST_SKIP() << "no gtk3-widget-factory window";
    const X11Window mainWindow = frontWindow();
    ASSERT_EQ(mainWindow.title, QStringLiteral("探针主窗口"));
    coveredBy(mainWindow.id);
    // Without this the test would pass even if open_app raised nothing.
    ASSERT_NE(frontWindow().id, mainWindow.id);
    EXPECT_EQ(call(QStringLiteral("open_app"), {{QStringLiteral("bundle_id"), probe}}),
              QStringLiteral("已打开 探针（") + probe + QStringLiteral("）。"));
    QElapsedTimer waited;
    waited.start();
    // Compares process ids and not window ids, since the probe has several windows and any of them
    // coming forward will do.
    while (frontWindow().pid != mainWindow.pid && waited.elapsed() < 5000)
        QThread::msleep(50);
    EXPECT_EQ(frontWindow().pid, mainWindow.pid);
}

// Another application's window over the probe's, on a display without a
// compositor: the probe's window is raised before it is read, so its own text
// is read and not what covered it.
TEST_F(AtspiLive, ACoveredWindowIsRaisedBeforeItsTextIsRead)
{
    if (!factoryShown())
        GTEST_SKIP() << "no gtk3-widget-factory window";
    // With a compositor the tool leaves the window where it is, which is the case of the last
    // test.
    ASSERT_FALSE(x11windows::compositing());
    const QString choice = call(QStringLiteral("read_window_text"), {{QStringLiteral("bundle_id"), probe}});
    quint32 window = 0;
    for (const QString& line : choice.split(u'\n'))
        if (line.endsWith(QStringLiteral("探针主窗口")))
            window = line.section(u' ', 0, 0).toUInt();
    ASSERT_NE(window, 0u) << choice.toStdString();
    const X11Window probeWindow = coveredBy(window);
    const X11Window cover = frontWindow();
    // Being behind is not enough: the next line also requires the frames to overlap, so that part
    // of the probe's window is really hidden.
    ASSERT_NE(cover.id, window) << "the probe's window is not covered";
    ASSERT_TRUE(cover.frame.intersects(probeWindow.frame));

    // The cast picks one QJsonValue constructor; a quint32 would be ambiguous between several of
    // them.
    const QString text = call(QStringLiteral("read_window_text"),
                              {{QStringLiteral("bundle_id"), probe}, {QStringLiteral("window_id"), qint64(window)}});
    EXPECT_TRUE(text.contains(QStringLiteral("Hello probe")) || text.contains(QStringLiteral("欢迎使用探针")))
        << text.toStdString();
    // The window stays in front after the reading; the old order is not restored.
    EXPECT_EQ(frontWindow().id, window);
}

// Owns the display's compositing manager selection while it lives, as a
// compositor does.
class CompositorSelection {
public:
    CompositorSelection()
    {
        // xcb_connect with a null name uses DISPLAY and reports the default screen. That number
        // selects both the root window and the selection name, so screen 0 leads to _NET_WM_CM_S0.
        int screenNumber = 0;
        m_c = xcb_connect(nullptr, &screenNumber);
        xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        // Steps the iterator once for each screen before the wanted one, so screen 0 takes no
        // step.
        for (int i = 0; i < screenNumber && screen.rem; ++i)
            xcb_screen_next(&screen);
        const xcb_window_t owner = xcb_generate_id(m_c);
        // A selection needs a window as its owner. This one is input-only, one pixel in size and
        // never mapped, so it does not show on the display or in front of anything.
        xcb_create_window(m_c, 0, owner, screen.data->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
        // The zero after the connection is only_if_exists, so the atom is created when nobody has
        // used the name yet. xcb allocates replies with malloc, hence std::free as the deleter.
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(name.size()), name.c_str()), nullptr),
            &std::free);
        xcb_set_selection_owner(m_c, owner, atom->atom, XCB_CURRENT_TIME);
        // Setting the owner has no reply and may still sit in xcb's buffer. Waiting for the reply
        // to any later request proves the server has handled it, so x11windows::compositing() sees
        // the owner as soon as the constructor returns.
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    // Closing the connection makes the server destroy the window and release the selection, so
    // later tests see a display without a compositor again.
    ~CompositorSelection() { xcb_disconnect(m_c); }
    // A copy would close the same connection twice.
    CompositorSelection(const CompositorSelection&) = delete;
    CompositorSelection& operator=(const CompositorSelection&) = delete;

private:
    xcb_connection_t* m_c = nullptr;
};

// Where a compositor keeps every window's pixels, a covered window is read
// where it is and nothing is raised.
TEST_F(AtspiLive, UnderACompositorACoveredWindowIsNotRaised)
{
    if (!factoryShown())
        GTEST_SKIP() << "no gtk3-widget-factory window";
    const X11Window mainWindow = frontWindow();
    ASSERT_EQ(mainWindow.title, QStringLiteral("探针主窗口"));
    coveredBy(mainWindow.id);
    const X11Window cover = frontWindow();
    ASSERT_NE(cover.id, mainWindow.id);
    // Claimed once the window is covered, and held until the test ends so that it spans the
    // reading.
    CompositorSelection compositor;
    ASSERT_TRUE(x11windows::compositing());
    // The returned text is ignored: this selection owner composites nothing, so only the stacking
    // order has meaning here.
    call(QStringLiteral("read_window_text"),
         {{QStringLiteral("bundle_id"), probe}, {QStringLiteral("window_id"), qint64(mainWindow.id)}});
    EXPECT_EQ(frontWindow().id, cover.id);
}

}  // namespace
