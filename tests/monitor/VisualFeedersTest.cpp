/*
 * Drives VisualFeeders over a loaded workspace in a temporary home, with the desktop services
 * replaced by lambdas that read and write the fixture's own fields. A test sets those fields,
 * makes a step current, feeds it a frame, and then reads the outcome back from the session, the
 * run's history or the image folder. The frame updates are asynchronous tasks, so a test has to
 * wait for each one before checking what it did. The context filled in during setup ties each call
 * to one conversation and run.
 */
#include "attachments/ChatImageStore.h"
#include "base/Async.h"
#include "monitor/VisualFeeders.h"
#include "store/ComposerContext.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/LoadedWorkspace.h"
#include "support/TempHome.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using Source = OperationVisualSnapshot::Source;

// Gives a test picture of coloured tiles. The remainders keep each channel within 0 to 255: the
// tile at (40, 20) gets red 280 % 256 = 24, green 100 and blue 60.
QImage pattern(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    // A new QImage holds uninitialised pixels, so the tiles must cover all of it. Where a side is
    // no multiple of 20, the last tile is clipped at the edge.
    for (int y = 0; y < h; y += 20)
        for (int x = 0; x < w; x += 20)
            painter.fillRect(x, y, 20, 20, QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
    return image;
}

// Encodes the picture as PNG in memory and puts the base64 text behind the data URL prefix, which
// is one of the two forms updateVisual takes a picture in.
QString dataURL(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// A running run of one conversation, feeders over fake desktop services.
class Feeders : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the feeders go before the workspace they were
    // built on, and the temporary home goes last.
    TempHome home;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<VisualFeeders> feeders;
    QUuid conversation = QUuid::createUuid();
    QUuid runID = QUuid::createUuid();
    RunContext context;
    // The fake services read these fields when they are called, so a test can change them at any
    // point after SetUp.
    std::optional<QUrl> browserURL;
    std::optional<RunningApplication> running;
    QHash<QString, InstalledApplication> installed;
    std::optional<QPointF> cursorAt;
    // Each point passed to showCursor, in order; its size tells how often the cursor was shown.
    QList<QPointF> shown;

    void SetUp() override
    {
        workspace = testsupport::loadedWorkspace(testsupport::workspaceEnvironment(home));
        async::runBlocking(workspace->flushed());
        context = testsupport::openedRun(*workspace, conversation, runID);
        VisualFeeders::Services services;
        services.browserURL = [this] { return browserURL; };
        // The tool name and arguments are ignored, so whatever running holds is the target of
        // every tool.
        services.targetApp = [this](const QString&, const QJsonObject&) { return running; };
        // The lookup is checked first because QHash::value gives a default-constructed application
        // for an unknown id, which would pass as an installed one.
        services.installed = [this](const QString& id) -> std::optional<InstalledApplication> {
            if (!installed.contains(id))
                return std::nullopt;
            return installed.value(id);
        };
        services.cursorPoint = [this] { return cursorAt; };
        // Moving the fake cursor along with the record lets the next frame find it already at its
        // point.
        services.showCursor = [this](QPointF point, bool, bool) {
            shown.append(point);
            cursorAt = point;
        };
        feeders = std::make_unique<VisualFeeders>(*workspace, std::move(services));
    }

    // The action title is what expected headlines end with when no note is given, as in
    // 在「文本编辑器」中读取页面.
    ChatOperation tool(const QString& name)
    {
        ChatOperation operation = ChatOperation::tool(name, QJsonObject());
        operation.detail = name;
        operation.title = QStringLiteral("查看");
        operation.actionTitle = QStringLiteral("读取页面");
        return operation;
    }

    // Makes operation the current step with its first snapshot; returns it.
    ChatOperation begin(const QString& name, const QJsonObject& arguments = {})
    {
        ChatOperation operation = tool(name);
        // The first snapshot is attached before the operation becomes the session's current step,
        // so the step never appears without it. Later frames are to be read through current(), not
        // from the returned operation.
        operation.extras().visualSnapshot = feeders->initialVisual(context, operation, arguments, std::nullopt);
        workspace->sessions().of(context).setRunOperation(operation);
        return operation;
    }

    // Moves the current step into the run's history and leaves the session without one. A step
    // must be current, since the optional is dereferenced unchecked.
    void finishCurrent()
    {
        const std::optional<ChatOperation> operation = workspace->sessions().of(context).runOperation();
        workspace->modifyHistory([&](History& history) {
            ::Run* run = history.run(runID);
            // A run has no list at all until its first finished step, so one is made before the
            // append.
            if (!run->operations)
                run->operations = QList<ChatOperation>{};
            run->operations->append(*operation);
        });
        workspace->sessions().of(context).setRunOperation(std::nullopt);
    }

    // Empty in two cases: no step is current, or the current step has no snapshot.
    std::optional<OperationVisualSnapshot> current() const
    {
        const auto operation = workspace->sessions().of(context).runOperation();
        return operation ? operation->visualSnapshot() : std::nullopt;
    }

    std::optional<LiveVisualMonitor> monitor() const { return workspace->sessions().of(context).liveVisualMonitor(); }

    // Looks on disk through a store of its own over the same folder, so a reference whose file was
    // not written counts as not stored.
    bool stored(const ChatImageReference& reference) const
    {
        return QFile::exists(ChatImageStore(feeders->imageFolder()).path(reference));
    }

    // Replaces the run's whole list instead of appending, so after each call the given snapshot is
    // the only earlier one.
    void addFinished(const OperationVisualSnapshot& snapshot)
    {
        ChatOperation earlier = tool(QStringLiteral("chrome_read"));
        earlier.extras().visualSnapshot = snapshot;
        workspace->modifyHistory([&](History& history) {
            ::Run* run = history.run(runID);
            run->operations = QList<ChatOperation>{earlier};
        });
    }
};

// The cursor position and the pulse are set so that a test can tell which of them a following step
// takes over.
OperationVisualSnapshot chromeFrame(std::optional<ChatImageReference> image, std::optional<QString> label)
{
    OperationVisualSnapshot snapshot;
    snapshot.source = Source::chrome;
    snapshot.appName = QStringLiteral("Chrome");
    snapshot.image = image;
    snapshot.targetLabel = label;
    snapshot.cursorX = 0.3;
    snapshot.cursorY = 0.6;
    snapshot.cursorPulse = true;
    return snapshot;
}

TEST_F(Feeders, FirstSnapshotPerToolFamily)
{
    // Tools that only list things or read files have no picture to show and get no snapshot.
    for (const char* name : {"list_apps", "chrome_tabs", "read_file"})
        EXPECT_FALSE(feeders->initialVisual(context, tool(name), {}, std::nullopt)) << name;

    // No application is running yet, so the name falls back to the general one, while the given
    // note becomes the headline.
    const auto read = feeders->initialVisual(context, tool("read_window_text"), {}, QStringLiteral("看看窗口"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->source, Source::desktopApp);
    EXPECT_EQ(read->appName, "桌面应用");
    EXPECT_EQ(read->headline, "看看窗口");

    installed.insert("org.example.Notes", InstalledApplication{"org.example.Notes", "", "", "", "/usr/share/applications/org.example.Notes.desktop"});
    const auto notInstalledName = feeders->initialVisual(context, tool("open_app"),
                                                         {{"bundle_id", "org.example.Notes"}}, std::nullopt);
    EXPECT_EQ(notInstalledName->appName, "org.example.Notes");
    EXPECT_EQ(notInstalledName->bundleID, "org.example.Notes");
    EXPECT_EQ(notInstalledName->targetLabel, "org.example.Notes");
    // A bundle_id of the wrong JSON type counts as missing and is not turned into text.
    const auto wrongType = feeders->initialVisual(context, tool("open_app"), {{"bundle_id", 7}}, std::nullopt);
    EXPECT_EQ(wrongType->appName, "桌面应用");
    EXPECT_FALSE(wrongType->bundleID);
    // From here on a target application exists; the fallback names above depend on it being unset
    // until now.
    running = RunningApplication{42, "org.gnome.TextEditor", "文本编辑器", "gnome-text-editor"};
    const auto live = feeders->initialVisual(context, tool("press_button"), {}, std::nullopt);
    EXPECT_EQ(live->appName, "文本编辑器");
    EXPECT_EQ(live->headline, "在「文本编辑器」中读取页面");

    // With neither a url argument nor an open page there is no label, and the headline is the bare
    // action title.
    const auto bare = feeders->initialVisual(context, tool("read_page"), {}, std::nullopt);
    EXPECT_EQ(bare->appName, "内置浏览器");
    EXPECT_FALSE(bare->targetLabel);
    EXPECT_EQ(bare->headline, "读取页面");
    browserURL = QUrl("https://docs.example.org/guide");
    EXPECT_EQ(feeders->initialVisual(context, tool("read_page"), {}, std::nullopt)->targetLabel, "docs.example.org");
    // The url argument wins over the open page, which is still docs.example.org.
    EXPECT_EQ(feeders->initialVisual(context, tool("open_page"), {{"url", "https://a.example/x"}}, std::nullopt)->targetLabel,
              "a.example");
}

TEST_F(Feeders, ChromeStartsFromTheLastChromePicture)
{
    {
        SCOPED_TRACE("earlier chrome frames without pictures");
        addFinished(chromeFrame(std::nullopt, QStringLiteral("旧页")));
        const auto first = feeders->initialVisual(context, tool("chrome_click"), {}, std::nullopt);
        EXPECT_FALSE(first->image);
        EXPECT_FALSE(first->cursorX);
        EXPECT_FALSE(first->targetLabel);
    }
    // No file is written for this picture; only the reference is compared.
    const ChatImageReference picture{QUuid::createUuid(), "f", ChatImageReference::Format::jpg};
    // This takes the place of the frame without a picture, so the new step can only start from
    // this one.
    addFinished(chromeFrame(picture, QStringLiteral("mail.example")));
    const auto click = feeders->initialVisual(context, tool("chrome_click"), {}, std::nullopt);
    EXPECT_EQ(click->image, picture);
    EXPECT_EQ(click->cursorX, 0.3);
    EXPECT_EQ(click->cursorY, 0.6);
    // The position carries over but the pulse does not, because the new step has not clicked yet.
    EXPECT_FALSE(click->cursorPulse);
    EXPECT_EQ(click->targetLabel, "mail.example");
    EXPECT_EQ(click->bundleID, "com.google.Chrome");
    // A file URL has no host to show, so the label of the earlier frame stays. An https address in
    // the next call replaces it.
    const auto local = feeders->initialVisual(context, tool("chrome_navigate"), {{"url", "file:///tmp/a.html"}}, std::nullopt);
    EXPECT_EQ(local->targetLabel, "mail.example");
    const auto away = feeders->initialVisual(context, tool("chrome_navigate"), {{"url", "https://news.example/"}}, std::nullopt);
    EXPECT_EQ(away->targetLabel, "news.example");
}

TEST_F(Feeders, PublishFollowsSourceAndDismissal)
{
    const ChatImageReference picture{QUuid::createUuid(), "f", ChatImageReference::Format::jpg};
    OperationVisualSnapshot browser;
    browser.source = Source::browser;
    browser.image = picture;
    feeders->publishMonitor(context, browser);
    ASSERT_TRUE(monitor());
    EXPECT_EQ(monitor()->runID, runID);
    EXPECT_EQ(monitor()->conversation, conversation);

    feeders->publishMonitor(context, chromeFrame(std::nullopt, std::nullopt));
    EXPECT_EQ(monitor()->snapshot, browser) << "a chrome frame without a picture leaves the monitor";
    OperationVisualSnapshot desktop;
    desktop.source = Source::desktopApp;
    feeders->publishMonitor(context, desktop);
    EXPECT_FALSE(monitor()) << "a desktop frame without a picture hides it";

    // Published again so that there is a monitor to dismiss.
    feeders->publishMonitor(context, browser);
    workspace->sessions().of(context).dismissVisualMonitor();
    // This frame has a picture and would normally be shown, so its absence can only come from the
    // dismissal.
    feeders->publishMonitor(context, chromeFrame(picture, std::nullopt));
    EXPECT_FALSE(monitor()) << "closed for this run";
}

TEST_F(Feeders, DesktopFrameStoresTheEncodedPictureAndMovesTheCursor)
{
    running = RunningApplication{42, "org.gnome.TextEditor", "文本编辑器", "gnome-text-editor"};
    const ChatOperation operation = begin("press_button");
    VisualTarget target;
    target.app = *running;
    // Spaces around the title and a second line check that the label is the trimmed first line.
    target.windowTitle = QStringLiteral("  笔记.txt  \n第二行");
    target.windowFrame = QRectF(100, 100, 400, 200);
    // Within the window frame this is (300 - 100) / 400 = 0.5 across and (150 - 100) / 200 = 0.25
    // down, the fractions expected below.
    target.screenPoint = QPointF(300, 150);
    target.isAction = true;

    async::runBlocking(feeders->updateDesktopFrame(context, target, std::nullopt));
    EXPECT_EQ(shown.size(), 1);
    EXPECT_FALSE(current()->image);
    EXPECT_EQ(current()->targetLabel, "笔记.txt");
    EXPECT_EQ(current()->headline, "在「笔记.txt」中读取页面");
    EXPECT_DOUBLE_EQ(*current()->cursorX, 0.5);
    EXPECT_DOUBLE_EQ(*current()->cursorY, 0.25);
    EXPECT_TRUE(current()->cursorPulse);

    // The cursor already stands at this point from the previous frame. The picture is 1600 wide,
    // more than the stored width of 1280.
    async::runBlocking(feeders->updateDesktopFrame(context, target, pattern(1600, 1000)));
    EXPECT_EQ(shown.size(), 1) << "the same point with a picture does not show the cursor again";
    ASSERT_TRUE(current()->image);
    EXPECT_TRUE(stored(*current()->image));
    // The previous frame had no picture, so the folder's first file is the one just stored.
    const QImage saved(QDir(feeders->imageFolder()).filePath(QDir(feeders->imageFolder()).entryList(QDir::Files).first()));
    EXPECT_EQ(saved.width(), 1280);
    ASSERT_TRUE(monitor());
    EXPECT_EQ(monitor()->snapshot, *current());
    EXPECT_EQ(current()->bundleID, "org.gnome.TextEditor");

    // A desktop step does not keep an old picture: the snapshot loses it and the monitor is hidden
    // with it.
    async::runBlocking(feeders->updateDesktopFrame(context, target, std::nullopt));
    EXPECT_EQ(shown.size(), 2) << "without a picture the cursor is always shown";
    EXPECT_FALSE(current()->image);
    EXPECT_FALSE(monitor());
    (void)operation;
}

TEST_F(Feeders, PageFrameCursorAndFailedPictures)
{
    begin("read_page", {{"url", "https://shop.example/cart"}});
    // Has no pulse entry, which must read as false.
    const QJsonObject half{{"x", 0.5}, {"y", 0.25}};
    async::runBlocking(feeders->updateVisual(context, QStringLiteral("购物车"), QStringLiteral("https://shop.example/cart"),
                                             dataURL(pattern(640, 400)), std::nullopt, half));
    ASSERT_TRUE(current()->image);
    EXPECT_EQ(current()->targetLabel, "购物车");
    EXPECT_EQ(current()->cursorX, 0.5);
    EXPECT_EQ(current()->cursorY, 0.25);
    EXPECT_FALSE(current()->cursorPulse);
    // A copy, to compare with after the next frame has failed to bring a picture.
    const LiveVisualMonitor shownBefore = *monitor();

    // With no title the label falls back to the host of the address. Each cursor field is read by
    // itself, so the bad x does not discard y or pulse.
    async::runBlocking(feeders->updateVisual(context, std::nullopt, QStringLiteral("https://shop.example/pay"),
                                             QStringLiteral("data:image/png;base64,@@@"), std::nullopt,
                                             QJsonObject{{"x", "0.5"}, {"y", 0.1}, {"pulse", true}}));
    EXPECT_FALSE(current()->image) << "an undecodable picture removes the old one";
    EXPECT_FALSE(current()->cursorX) << "x given as text counts as missing";
    EXPECT_EQ(current()->cursorY, 0.1);
    EXPECT_TRUE(current()->cursorPulse);
    EXPECT_EQ(current()->targetLabel, "shop.example");
    EXPECT_EQ(*monitor(), shownBefore) << "a browser frame without a picture leaves the monitor";

    // The picture comes as a QImage here instead of a data URL, and a frame without cursor data
    // clears the position and pulse left by the previous one.
    async::runBlocking(feeders->updateVisual(context, std::nullopt, std::nullopt, std::nullopt, pattern(300, 200), std::nullopt));
    EXPECT_TRUE(current()->image);
    EXPECT_FALSE(current()->cursorX);
    EXPECT_FALSE(current()->cursorPulse);
}

TEST_F(Feeders, AFrameThatOutlivesItsStepLandsOnTheFinishedStep)
{
    const ChatOperation first = begin("read_page");
    // The task is kept and not waited for, so its step can finish and be replaced while the frame
    // is pending. The call is made while the first step is current, and that is where the picture
    // must end up.
    QCoro::Task<> pending = feeders->updateVisual(context, QStringLiteral("页"), std::nullopt, std::nullopt,
                                                  pattern(800, 500), std::nullopt);
    finishCurrent();
    const ChatOperation second = begin("open_page");
    // The next step reports its own frame first; the earlier frame still lands on its step.
    async::runBlocking(feeders->updateVisual(context, QStringLiteral("下一页"), std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt));
    // A task can only be moved, and runBlocking takes it over.
    async::runBlocking(std::move(pending));
    EXPECT_EQ(current()->targetLabel, "下一页");
    EXPECT_FALSE(current()->image) << "the next step keeps its own snapshot";
    // The finished step now lives in the history, so the late picture is looked for there and not
    // in the session.
    const ::Run* run = workspace->history().run(runID);
    ASSERT_TRUE(run->operations);
    ASSERT_TRUE(run->operations->first().visualSnapshot()->image);
    EXPECT_TRUE(stored(*run->operations->first().visualSnapshot()->image));
    EXPECT_FALSE(monitor()) << "the monitor follows the newest step only";
    (void)first;
    (void)second;
}

TEST_F(Feeders, NothingWithoutARunningStep)
{
    // No step has begun, so there is nothing for the frame to land on.
    async::runBlocking(feeders->updateVisual(context, QStringLiteral("t"), std::nullopt, std::nullopt, pattern(50, 50),
                                             std::nullopt));
    EXPECT_FALSE(current());
    begin("read_page");
    // The step stays current, so only the cancellation can keep the next frame out.
    context.cancellation.cancel();
    async::runBlocking(feeders->updateVisual(context, QStringLiteral("t"), std::nullopt, std::nullopt, pattern(50, 50),
                                             std::nullopt));
    EXPECT_FALSE(current()->image);
    // Both calls brought a usable picture, yet neither may leave a file behind.
    EXPECT_TRUE(QDir(feeders->imageFolder()).entryList(QDir::Files).isEmpty());
}

}  // namespace
