/*
 * Checks how a window's accessibility tree is turned into text, and how windows and points in them
 * are chosen. The Inspection fixture holds a fake tree, a fake desktop and the control list; its
 * inspect() reads the window at path w and returns the text, while the controls named in it are
 * stored under the ids it prints. Coroutines are run to their end with runBlocking, so the tests
 * read as plain steps. Sensitive field names and the geometry of visual targets are checked
 * without the fixture.
 */
#include "base/Async.h"
#include "base/Errors.h"
#include "desktop/ControlRules.h"
#include "desktop/WindowInspection.h"
#include "desktop/WindowText.h"
#include "DesktopFakes.h"

#include <gtest/gtest.h>

using namespace desktoptest;

namespace {

// The name becomes part of the test's name, so it must be unique and hold only ASCII letters,
// digits and underscores.
struct SensitiveCase {
    const char* name;
    const char* text;
    bool sensitive;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const SensitiveCase& row, std::ostream* out)
{
    *out << row.name;
}

class SensitiveFields : public ::testing::TestWithParam<SensitiveCase> {};

TEST_P(SensitiveFields, NameCredentialsAndCodes)
{
    EXPECT_EQ(controlrules::sensitiveField(QString::fromUtf8(GetParam().text)), GetParam().sensitive);
}

// PIN counts when it stands alone or touches Han characters, but not inside Pinned or Spinner. A
// word boundary that takes Han characters for letters would miss PIN码 and 输入pin.
INSTANTIATE_TEST_SUITE_P(
    Rules, SensitiveFields,
    ::testing::Values(SensitiveCase{"verification_code", "Verification code", true},
                      SensitiveCase{"pin_placeholder", "PIN", true},
                      SensitiveCase{"pin_before_han", "PIN码", true},
                      SensitiveCase{"han_before_pin", "输入pin", true},
                      SensitiveCase{"two_factor", "2FA code", true},
                      SensitiveCase{"identifier", "名称 api_key_input", true},
                      SensitiveCase{"han_code", "短信验证码", true},
                      SensitiveCase{"pinned_name", "Pinned name", false},
                      SensitiveCase{"spinner", "Spinner", false},
                      SensitiveCase{"plain_han", "用户名", false}),
    [](const auto& info) { return std::string(info.param.name); });

const qint64 pid = 42;

RunningApplication app()
{
    return {pid, QStringLiteral("org.example.Probe"), QStringLiteral("探针"), QStringLiteral("probe")};
}

// Each test gets a fresh fixture; within one test the control list is carried from one inspect()
// to the next.
class Inspection : public ::testing::Test {
protected:
    FakeAccessibility tree;
    FakeDesktopSystem system;
    DesktopControls controls;

    // Add the window w first, since at() would otherwise create an empty element there.
    QString inspect()
    {
        const AccessibleElement window = tree.at(QStringLiteral("w"));
        return async::runBlocking(
            windowinspection::inspect(tree, controls, app(), window, controlrules::clean(window.name).value()));
    }
};

TEST_F(Inspection, ListsTextsButtonsAndPlainFieldsButNoCredentialFields)
{
    tree.window(pid, QStringLiteral("w"), QStringLiteral("设置"), QRect(0, 0, 800, 600));
    tree.add(QStringLiteral("h"), QStringLiteral("w"), AccessibleRole::heading, QStringLiteral("账户"));
    // The text comes from the value and loses its outer spaces.
    tree.add(QStringLiteral("t"), QStringLiteral("w"), AccessibleRole::staticText).value = QStringLiteral("  欢迎  ");
    // An empty value still takes precedence over the name, so 标题 is not listed.
    tree.add(QStringLiteral("empty"), QStringLiteral("w"), AccessibleRole::staticText, QStringLiteral("标题")).value =
        QString();
    tree.add(QStringLiteral("name"), QStringLiteral("w"), AccessibleRole::textField, QStringLiteral("用户名"));
    // The label is harmless here; the secure flag alone keeps the field out. The next two fields
    // are kept out by their placeholder and by their identifier.
    tree.add(QStringLiteral("pw"), QStringLiteral("w"), AccessibleRole::textField, QStringLiteral("登录")).secure = true;
    tree.add(QStringLiteral("pin"), QStringLiteral("w"), AccessibleRole::textField).placeholder = QStringLiteral("PIN码");
    tree.add(QStringLiteral("key"), QStringLiteral("w"), AccessibleRole::textField, QStringLiteral("名称")).identifier =
        QStringLiteral("form.api_key_input");
    // Without a name of its own the field takes its label from the element that labels it.
    tree.add(QStringLiteral("labelled"), QStringLiteral("w"), AccessibleRole::textField).labelledBy =
        QStringLiteral("备注");
    // Text areas are left out of the list altogether, as are the disabled and the hidden button
    // below.
    tree.add(QStringLiteral("area"), QStringLiteral("w"), AccessibleRole::textArea, QStringLiteral("正文"));
    tree.add(QStringLiteral("ok"), QStringLiteral("w"), AccessibleRole::button, QStringLiteral("确定"));
    tree.add(QStringLiteral("off"), QStringLiteral("w"), AccessibleRole::button, QStringLiteral("停用")).enabled = false;
    tree.add(QStringLiteral("hidden"), QStringLiteral("w"), AccessibleRole::button, QStringLiteral("隐藏")).showing =
        false;
    // A button without any name is not listed, but what it holds is.
    tree.add(QStringLiteral("bare"), QStringLiteral("w"), AccessibleRole::button);
    tree.add(QStringLiteral("inner"), QStringLiteral("bare"), AccessibleRole::staticText, QStringLiteral("内部文字"));

    const QStringList lines = inspect().split(u'\n');
    // The title line, the heading, the welcome text, two fields, one button and the text inside
    // the nameless button.
    ASSERT_EQ(lines.size(), 7) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("探针 · 设置"));
    EXPECT_EQ(lines[1], QStringLiteral("账户"));
    EXPECT_EQ(lines[2], QStringLiteral("欢迎"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("文本框「用户名」 id="))) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("文本框「备注」 id=")));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("按钮「确定」 id=")));
    EXPECT_EQ(lines[6], QStringLiteral("内部文字"));
    // Only controls that can be acted on are stored: 用户名, 备注 and 确定. Plain texts get no id.
    EXPECT_EQ(controls.size(), 3);
    // Takes all that follows "id=". The 36 characters are the length of a UUID with hyphens and
    // without braces.
    const QString id = lines[5].section(QStringLiteral("id="), 1);
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    ASSERT_NE(controls.find(id), nullptr);
    EXPECT_EQ(controls.find(id)->label, QStringLiteral("确定"));
}

TEST_F(Inspection, EmptyAndOversizedWindowsSayWhatTheyShow)
{
    tree.window(pid, QStringLiteral("w"), QString(), QRect(0, 0, 800, 600));
    // The window's only child is a password field, so nothing is left to show and the text has to
    // say so.
    tree.add(QStringLiteral("pw"), QStringLiteral("w"), AccessibleRole::textField, QStringLiteral("密码")).secure = true;
    EXPECT_EQ(inspect(), QStringLiteral("探针 · 无标题窗口\n这个窗口未提供可读文字或按钮。"));

    // 300 buttons in one group: 50 are queued and all of them visited.
    tree.add(QStringLiteral("group"), QStringLiteral("w"), AccessibleRole::other);
    for (int i = 0; i < 300; ++i)
        tree.add(QStringLiteral("b%1").arg(i), QStringLiteral("group"), AccessibleRole::button,
                 QStringLiteral("按钮%1").arg(i));
    QString text = inspect();
    // The window's two children and 50 buttons make 52 elements, well below the limit on visits,
    // so the 250 buttons not queued bring no closing note.
    EXPECT_EQ(text.count(QStringLiteral("按钮「")), 50);
    EXPECT_FALSE(text.endsWith(QStringLiteral("窗口内容较多，仅显示部分控件。")));

    // Four groups of 50 fill the queue past the 140 visits.
    for (int g = 1; g < 4; ++g) {
        tree.add(QStringLiteral("g%1").arg(g), QStringLiteral("w"), AccessibleRole::other);
        for (int i = 0; i < 50; ++i)
            tree.add(QStringLiteral("g%1b%2").arg(g).arg(i), QStringLiteral("g%1").arg(g), AccessibleRole::button,
                     QStringLiteral("组%1-%2").arg(g).arg(i));
    }
    // One field, four groups and 200 buttons make 205 elements below the window; the visits run
    // out first and the note appears.
    text = inspect();
    EXPECT_TRUE(text.endsWith(QStringLiteral("窗口内容较多，仅显示部分控件。"))) << text.toStdString();
}

TEST_F(Inspection, BelongsFollowsAtMostSixteenParents)
{
    tree.window(pid, QStringLiteral("w"), QStringLiteral("窗"), QRect());
    QString parent = QStringLiteral("w");
    for (int depth = 1; depth <= 17; ++depth) {
        const QString path = QStringLiteral("d%1").arg(depth);
        tree.add(path, parent, AccessibleRole::other);
        parent = path;
    }
    // From d12 the window is the 12th parent: d11 down to d1 are eleven, then w.
    EXPECT_TRUE(async::runBlocking(windowinspection::belongs(tree, FakeAccessibility::ref(QStringLiteral("d12")),
                                                             FakeAccessibility::ref(QStringLiteral("w")))));
    // From d17 the sixteen parents d16 to d1 use up the limit, and w would be the 17th.
    EXPECT_FALSE(async::runBlocking(windowinspection::belongs(tree, FakeAccessibility::ref(QStringLiteral("d17")),
                                                              FakeAccessibility::ref(QStringLiteral("w")))));
}

TEST_F(Inspection, CurrentWindowIsTheActiveOneAndNeverAMinimisedOne)
{
    tree.window(pid, QStringLiteral("a"), QStringLiteral("甲"), QRect(0, 0, 10, 10));
    // Listed second, so it is the active flag that selects it and not the order.
    tree.window(pid, QStringLiteral("b"), QStringLiteral("乙"), QRect(0, 0, 10, 10)).active = true;
    EXPECT_EQ(async::runBlocking(windowinspection::currentWindow(tree, system, app())).ref.path, QStringLiteral("b"));
    // The other window is still open, yet the call throws and does not fall back to it.
    tree.at(QStringLiteral("b")).iconified = true;
    EXPECT_THROW(async::runBlocking(windowinspection::currentWindow(tree, system, app())), WorkspaceError);
    system.dead.insert(pid);
    // Restored so that the dead process is the only reason left for the second throw.
    tree.at(QStringLiteral("b")).iconified = false;
    EXPECT_THROW(async::runBlocking(windowinspection::currentWindow(tree, system, app())), WorkspaceError);
}

TEST(VisualTargets, RestingPointsNormalisedPointsAndCaptureSizes)
{
    FakeDesktopSystem system;
    FakeAccessibility tree;
    AccessibleElement tall = tree.window(pid, QStringLiteral("t"), QStringLiteral("高"), QRect(100, 50, 400, 1000));
    AccessibleElement low = tree.window(pid, QStringLiteral("l"), QStringLiteral("矮"), QRect(100, 50, 400, 300));
    // Given no point, the target rests at the middle of the width, 100 + 400 / 2 = 300. Its height
    // is not simply proportional: 220 below the top of a window 1000 high, but 114 below the top
    // of one 300 high, which is 38 percent.
    VisualTarget target = windowinspection::visualTarget(system, app(), tall, std::nullopt);
    EXPECT_EQ(target.screenPoint, QPointF(300, 270));
    EXPECT_FALSE(target.isAction);
    target = windowinspection::visualTarget(system, app(), low, std::nullopt);
    EXPECT_EQ(target.screenPoint, QPointF(300, 164));

    // Without a window the front-most window of the application gives the frame.
    system.windowList = {X11Window{7, pid, QStringLiteral("x"), QRect(0, 0, 200, 100)}};
    target = windowinspection::visualTarget(system, app(), std::nullopt, std::nullopt);
    EXPECT_EQ(target.windowFrame, QRectF(0, 0, 200, 100));

    // The x lies left of the frame, -20 / 200 = -0.1, and is held at 0.03; the y is 50 / 100 =
    // 0.5.
    target.screenPoint = QPointF(-20, 50);
    EXPECT_EQ(target.normalizedPoint(), QPointF(0.03, 0.5));
    // A frame one unit wide is too narrow to place a point in, so there is no result.
    target.windowFrame = QRectF(0, 0, 1, 100);
    EXPECT_EQ(target.normalizedPoint(), std::nullopt);

    // The size is doubled as long as the longer side keeps within the limit. With 1280 the doubled
    // width of 2000 is too large, so both sides shrink together to 1280 by 640.
    EXPECT_EQ(WindowText::captureSize(QSizeF(1000, 500), 2800), QSize(2000, 1000));
    EXPECT_EQ(WindowText::captureSize(QSizeF(1000, 500), 1280), QSize(1280, 640));
}

}  // namespace
