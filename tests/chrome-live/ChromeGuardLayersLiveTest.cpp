#include "FramedPageTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string_view>

// Each layer of the press guard alone: the guard's own checks with the user
// style sheet that takes frames out of the hit test switched off, and that
// sheet with the guard switched off, in a copy of the extension changed
// only so. The app's tools through ToolDispatcher::invoke, the real host and
// Debian's chromium.

namespace {

using namespace tooltest;

// A change to one file of the extension's copy.
struct Patch {
    const char* file;
    QString from;
    QString to;
};

const Patch sheetOff{"input-ops.js", QStringLiteral("css: 'iframe,frame,embed,object,fencedframe{pointer-events:none!important}'"),
                     QStringLiteral("css: 'tamsel-sheet-off{}'")};
const Patch guardOff{"press-guard.js", QStringLiteral("function tamselGuardEvent(event) {"),
                     QStringLiteral("function tamselGuardEvent(event) {\n  if (event) return;")};
// The guard's hit test throws once a press is armed at its target.
const Patch checkThrows{"page-target.js", QStringLiteral("function tamselElementAt(x, y) {"),
                        QStringLiteral("function tamselElementAt(x, y) {\n"
                                       "  const armed = self.tamselPressGuard && self.tamselPressGuard.press;\n"
                                       "  if (armed && armed.targets) throw new Error('check failed');")};

struct LayerRow {
    const char* name;
    QList<Patch> patches;
    QString over;     // what flip-press.html does over 收藏
    int presses;
    QString refusal;  // every press is refused so, nothing run; empty: each reply says what it did
};

void PrintTo(const LayerRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeGuardLayers : public livechrome::FramedPageTools, public ::testing::WithParamInterface<LayerRow> {
protected:
    QTemporaryDir copy;

    void SetUp() override
    {
        ToolFixture::SetUp();
        livechrome::servePages(otherOrigin);
        const QDir source(QStringLiteral(TAMSEL_EXTENSION_DIR));
        for (const QString& name : source.entryList(QDir::Files)) {
            QFile file(source.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(file.readAll());
            for (const Patch& patch : GetParam().patches) {
                if (name != QString::fromUtf8(patch.file))
                    continue;
                ASSERT_TRUE(text.contains(patch.from)) << patch.file;
                text.replace(patch.from, patch.to);
            }
            QFile out(copy.filePath(name));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(text.toUtf8());
        }
        startChrome({}, {}, copy.path());
    }
};

TEST_P(ChromeGuardLayers, AloneKeepThePressOnTheControl)
{
    const LayerRow& row = GetParam();
    call(QStringLiteral("chrome_navigate"),
         {{"url", url("flip-press.html?over=") + row.over + QStringLiteral("&other=http://pay.test:") +
                      QString::number(otherOrigin.port())}});
    call(QStringLiteral("chrome_wait"), {{"seconds", 1}});
    const QString keep = controlId(call(QStringLiteral("chrome_inspect"), {{"query", "收藏"}}), QStringLiteral("收藏"));
    ASSERT_FALSE(keep.isEmpty());
    int pressed = 0;
    for (int i = 0; i < row.presses; ++i) {
        try {
            const QString reply = call(QStringLiteral("chrome_click"), {{"id", keep}});
            EXPECT_TRUE(row.refusal.isEmpty()) << reply.toStdString();
            EXPECT_TRUE(reply.startsWith(u"已点击按钮「收藏」")) << reply.toStdString();
            ++pressed;
        } catch (const std::exception& e) {
            const QString refused = QString::fromUtf8(e.what());
            if (!row.refusal.isEmpty())
                EXPECT_TRUE(refused.startsWith(row.refusal)) << refused.toStdString();
            EXPECT_TRUE(refused.startsWith(u"未点击：") || refused.startsWith(u"未能确认点击：")) << refused.toStdString();
        }
    }
    // Nothing but the control was pressed; with the guard on, exactly as often as the replies said.
    const QString done = line(QStringLiteral("已运行："));
    EXPECT_FALSE(done.contains(u"删除全部") || done.contains(u"确认支付")) << done.toStdString();
    EXPECT_EQ(line(QStringLiteral("触及：")), QStringLiteral("触及：无"));
    if (!row.patches.isEmpty() && std::string_view(row.patches.front().file) != guardOff.file)
        EXPECT_EQ(done.count(QStringLiteral("收藏")), pressed) << done.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Layers, ChromeGuardLayers,
    ::testing::Values(
        // The style sheet alone: a frame of another origin over the control never takes the press.
        LayerRow{"the_sheet", {guardOff}, QStringLiteral("frame-still"), 2, {}},
        // The hit test at the press: the pointer kept on the control while 删除全部 is drawn over it.
        LayerRow{"the_hit_test", {sheetOff}, QStringLiteral("capture-here"), 1,
                 QStringLiteral("未点击：按下时按钮「收藏」的位置上显示的是按钮「删除全部」")},
        // The event's path: the pointer handed to 删除全部 while the control is drawn at the point.
        LayerRow{"the_event_path", {sheetOff}, QStringLiteral("capture-away"), 1,
                 QStringLiteral("未点击：按下时按钮「收藏」的位置上显示的是按钮「删除全部」")},
        // Stopping the rest of a press: 删除全部 drawn over the control for the down alone, and the
        // control acting when let go.
        LayerRow{"stopping_the_rest", {sheetOff}, QStringLiteral("down-only"), 1,
                 QStringLiteral("未点击：按下时按钮「收藏」的位置上显示的是按钮「删除全部」")},
        // A check that throws lets nothing through.
        LayerRow{"a_check_that_throws", {sheetOff, checkThrows}, QStringLiteral("none"), 1,
                 QStringLiteral("未点击：按下时按钮「收藏」的位置上显示的是无法确认的元素")}),
    [](const testing::TestParamInfo<LayerRow>& info) { return std::string(info.param.name); });

}  // namespace
