#include "DesktopFakes.h"
#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "desktop/WindowText.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <ostream>

using namespace desktoptest;

namespace {

const qint64 pid = 42;

class WindowTextFixture : public ::testing::Test {
protected:
    FakeAccessibility tree;
    FakeDesktopSystem system;
    QString recognised;
    int frames = 0;

    void SetUp() override { system.run(pid, QStringLiteral("org.example.Probe"), QStringLiteral("探针")); }

    QString read()
    {
        WindowText text(tree, system, [this](QImage) -> QCoro::Task<QString> { co_return recognised; });
        auto approve = [](QString, QString, QString) -> QCoro::Task<> { co_return; };
        auto authorize = [](DesktopPermission, QString) -> QCoro::Task<> { co_return; };
        return async::runBlocking(text.perform({{QStringLiteral("bundle_id"), QStringLiteral("org.example.Probe")}},
                                               Access::full, authorize,
                                               [this](const VisualTarget&, const QImage&) { ++frames; }, approve,
                                               CancellationToken::none()));
    }

    std::optional<std::pair<QImage, VisualTarget>> silent(const VisualTarget& target)
    {
        WindowText text(tree, system);
        return async::runBlocking(text.silentFrame(target, CancellationToken::none()));
    }
};

TEST_F(WindowTextFixture, RecognisedTextIsCutAndAnEmptyOneSaidSo)
{
    system.windowList = {X11Window{9, pid, QStringLiteral("窗"), QRect(0, 0, 1000, 500)},
                         X11Window{10, pid, QStringLiteral("浮层"), QRect(0, 0, 1000, 500), false}};
    recognised = QString();
    EXPECT_EQ(read(), QStringLiteral("没有识别到可见文字。"));
    EXPECT_EQ(system.captures.last().second, QSize(2000, 1000));
    recognised = QString(30000, u'字');
    EXPECT_EQ(read().size(), 24000);
    EXPECT_EQ(frames, 2);
    system.windowList.clear();
    EXPECT_THROW(read(), WorkspaceError);
}

TEST_F(WindowTextFixture, SilentFrameTakesTheWindowOfTheTargetsFrameElseTheFrontOne)
{
    system.windowList = {X11Window{1, pid, QStringLiteral("同名"), QRect(0, 0, 400, 300)},
                         X11Window{2, pid, QStringLiteral("同名"), QRect(500, 0, 1000, 500)},
                         X11Window{3, pid, QStringLiteral("别的"), QRect(0, 0, 400, 300)}};
    VisualTarget target;
    target.app = system.apps.first();
    target.windowTitle = QStringLiteral("同名");
    target.windowFrame = QRectF(500, 0, 1000, 500);
    auto frame = silent(target);
    ASSERT_TRUE(frame);
    EXPECT_EQ(system.captures.last(), std::make_pair(quint32(2), QSize(1280, 640)));
    EXPECT_EQ(frame->second.screenPoint, QPointF(1000, 190));

    target.windowFrame = QRectF(1, 1, 1, 1);
    target.isAction = true;
    target.screenPoint = QPointF(5, 5);
    frame = silent(target);
    ASSERT_TRUE(frame);
    EXPECT_EQ(system.captures.last().first, 1u);
    EXPECT_EQ(frame->second.screenPoint, QPointF(5, 5));
    EXPECT_EQ(frame->second.windowFrame, QRectF(0, 0, 400, 300));

    system.screen = false;
    EXPECT_FALSE(silent(target));
    system.screen = true;
    system.dead.insert(pid);
    EXPECT_FALSE(silent(target));
}

struct CoverRow {
    const char* name;
    QList<X11Window> windows;  // front to back; the read window is 9
    bool compositor;
    FakeDesktopSystem::Raise onRaise;
    int repaintLooks;
    QList<quint32> raised;
    const char* failure;  // empty: read
};

void PrintTo(const CoverRow& row, std::ostream* out)
{
    *out << row.name;
}

// The read runs on a manual clock that moves on while the read waits.
class CoveredWindow : public WindowTextFixture, public ::testing::WithParamInterface<CoverRow> {
protected:
    ManualClock clock;

    QString readWaiting()
    {
        WindowText text(tree, system, [](QImage image) -> QCoro::Task<QString> {
            co_return image.pixel(0, 0) == qRgb(255, 255, 255) ? QStringLiteral("窗口里的字")
                                                               : QStringLiteral("遮住它的窗口的字");
        });
        auto approve = [](QString, QString, QString) -> QCoro::Task<> { co_return; };
        auto authorize = [](DesktopPermission, QString) -> QCoro::Task<> { co_return; };
        std::optional<QString> result;
        std::exception_ptr error;
        // Named, so that its captures outlive the read's waits.
        auto reading = [&]() -> QCoro::Task<> {
            try {
                result = co_await text.perform(
                    {{QStringLiteral("bundle_id"), QStringLiteral("org.example.Probe")}, {QStringLiteral("window_id"), 9}},
                    Access::full, authorize, [this](const VisualTarget&, const QImage&) { ++frames; }, approve,
                    CancellationToken::none());
            } catch (...) {
                error = std::current_exception();
            }
        };
        async::launch(reading());
        for (int step = 0; step < 400 && !result && !error; ++step) {
            QCoreApplication::processEvents();
            clock.advance(50);
        }
        if (error)
            std::rethrow_exception(error);
        if (!result)
            ADD_FAILURE() << "the read never ended";
        return result.value_or(QString());
    }
};

const X11Window probeWindow{9, pid, QStringLiteral("窗"), QRect(100, 100, 600, 400)};
const X11Window otherApp{20, 77, QStringLiteral("别的应用"), QRect(300, 200, 600, 400)};
const X11Window farAway{21, 77, QStringLiteral("旁边"), QRect(800, 100, 300, 300)};
const X11Window panel{22, 78, QStringLiteral("面板"), QRect(0, 0, 1280, 800), false};
const X11Window minimised{23, 77, QStringLiteral("最小化"), QRect(100, 100, 600, 400), true, true};

// Without a compositor a covered window is read only once it is in front and
// repainted; else the read says why it cannot.
TEST_P(CoveredWindow, IsRaisedAndRepaintedBeforeItIsReadOrSaidToBeCovered)
{
    const CoverRow& row = GetParam();
    system.windowList = row.windows;
    system.compositor = row.compositor;
    system.onRaise = row.onRaise;
    system.repaintLooks = row.repaintLooks;
    if (QString::fromUtf8(row.failure).isEmpty()) {
        EXPECT_EQ(readWaiting(), QStringLiteral("窗口里的字"));
        EXPECT_EQ(frames, 1);
    } else {
        try {
            readWaiting();
            ADD_FAILURE() << "read a window it could not see";
        } catch (const WorkspaceError& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(row.failure));
        }
        EXPECT_EQ(frames, 0);
    }
    EXPECT_EQ(system.raised, row.raised);
}

using Raise = FakeDesktopSystem::Raise;
const char* const coveredMessage = "该窗口被其他窗口遮挡，无法读取它的文字。请把它移到最前面后重试。";

INSTANTIATE_TEST_SUITE_P(
    Covers, CoveredWindow,
    ::testing::Values(
        CoverRow{"in_front_already", {probeWindow, otherApp}, false, Raise::raises, 0, {}, ""},
        CoverRow{"covered_is_raised_then_read", {otherApp, probeWindow}, false, Raise::raises, 0, {9}, ""},
        CoverRow{"a_slow_repaint_is_waited_for", {otherApp, probeWindow}, false, Raise::raises, 6, {9}, ""},
        CoverRow{"left_covered_says_so", {otherApp, probeWindow}, false, Raise::ignored, 0, {9}, coveredMessage},
        CoverRow{"a_raise_not_delivered_says_so", {otherApp, probeWindow}, false, Raise::undelivered, 0, {9},
                 coveredMessage},
        CoverRow{"closed_while_waiting_says_so", {otherApp, probeWindow}, false, Raise::closes, 0, {9},
                 "该窗口已经关闭或不再可见。"},
        CoverRow{"compositor_reads_it_where_it_is", {otherApp, probeWindow}, true, Raise::raises, 0, {}, ""},
        CoverRow{"a_window_beside_it_covers_nothing", {farAway, probeWindow}, false, Raise::raises, 0, {}, ""},
        CoverRow{"panels_and_minimised_windows_are_not_raised_against", {panel, minimised, probeWindow}, false,
                 Raise::raises, 0, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
