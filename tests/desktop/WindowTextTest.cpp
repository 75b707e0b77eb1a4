#include "DesktopFakes.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "desktop/WindowText.h"

#include <gtest/gtest.h>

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

}  // namespace
