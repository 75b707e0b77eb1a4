// A turn on the fake provider drives the probe window of a real desktop
// session; every desktop step gets its snapshot and JPEG frame, the live
// monitor shows the frame with the pointer, and closing it holds for that
// run only. Runs only inside run-atspi-session.sh (ctest "turns.VisualMonitorSession").
#include "TurnScenario.h"

#include "attachments/ChatImageStore.h"
#include "desktop/DesktopPermissionStore.h"
#include "monitor/VisualFeeders.h"
#include "platform/AtspiAccessibility.h"
#include "store/ComposerContext.h"
#include "store/RunStatus.h"

#include <QFile>
#include <QProcess>
#include <QThread>

using namespace turntest;

namespace {

// The app id that each inspect_window call in this test names as its target.
const QString probe = QStringLiteral("org.tamsel.DesktopProbe");

// A streamed reply that asks for one tool. The arguments travel as a string of JSON, not as a
// nested object, which is how the chat-completions format carries them. The second chunk ends the
// reply with "tool_calls" instead of "stop", so the model's turn goes on once the tool has run.
FakeResponse toolCall(const QString& name, const QJsonObject& arguments)
{
    const QJsonArray calls{QJsonObject{
        {"index", 0},
        {"id", "call_" + name},
        {"type", "function"},
        {"function", QJsonObject{{"name", name},
                                 {"arguments", QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))}}}}};
    return FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"tool_calls", calls}}), chunk({}, "tool_calls")}));
}

// The control id of a listed button in the newest tool message of a request.
QString buttonId(const RecordedRequest& request, const QString& label)
{
    const QJsonArray messages = request.json().value("messages").toArray();
    // Goes from the end because a request repeats the whole conversation, and an older tool
    // message may list ids from an earlier look at the window.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const QJsonObject message = messages.at(i).toObject();
        if (message.value("role").toString() != u"tool")
            continue;
        // A line such as "按钮「确定」 id=7" gives "7": all that follows the first "id=", trimmed.
        for (const QString& line : message.value("content").toString().split(u'\n'))
            if (line.contains(QStringLiteral("按钮「") + label + QStringLiteral("」")))
                return line.section(QStringLiteral("id="), 1).trimmed();
        // Only the newest tool message counts. If it doesn't list the button the result is empty,
        // even when an older one does.
        return {};
    }
    return {};
}

// Rebuilds the scenario's runtime with real desktop services and the visual feeders wired in, and
// records what the monitor shows while a turn runs. The hooks given to the runtime hold raw
// pointers to the members below. Those are destroyed before the runtime, which belongs to the base
// class, so TearDown must end the runs first.
class VisualMonitorLive : public TurnScenario {
protected:
    std::unique_ptr<DesktopApps> apps;
    std::unique_ptr<WindowText> windowText;
    std::unique_ptr<DesktopPermissionStore> permissions;
    std::unique_ptr<VisualFeeders> feeders;
    // Stands in for the cursor on both sides: showCursor appends a point and cursorPoint answers
    // with the last one, or with none before the first.
    QList<QPointF> pointer;
    // Monitor values in the order seen, without direct repeats. It is not cleared between the two
    // runs of the test.
    QList<LiveVisualMonitor> shown;

    void SetUp() override
    {
        // Skipping comes before the base setup, so outside the session test no workspace is built
        // and no desktop service is touched.
        if (qEnvironmentVariable("TAMSEL_ATSPI_LIVE") != u"1")
            GTEST_SKIP() << "runs in the turns.VisualMonitorSession test only";
        TurnScenario::SetUp();
        apps = std::make_unique<DesktopApps>(AtspiAccessibility::shared(), LinuxDesktopSystem::shared(),
                                             DesktopControls::shared());
        windowText = std::make_unique<WindowText>(AtspiAccessibility::shared(), LinuxDesktopSystem::shared());
        permissions = std::make_unique<DesktopPermissionStore>();
        VisualFeeders::Services visual;
        DesktopApps* desktop = apps.get();
        visual.targetApp = [desktop](const QString& name, const QJsonObject& arguments) {
            return desktop->targetApp(name, arguments);
        };
        visual.installed = [](const QString& id) { return LinuxDesktopSystem::shared().installed(id); };
        visual.cursorPoint = [this]() -> std::optional<QPointF> {
            return pointer.isEmpty() ? std::nullopt : std::optional(pointer.last());
        };
        visual.showCursor = [this](QPointF point, bool, bool) { pointer.append(point); };
        feeders = std::make_unique<VisualFeeders>(*workspace, std::move(visual));

        AgentRuntime::Options options;
        VisualFeeders* f = feeders.get();
        // The runtime calls these hooks while a run is going, so the feeders have to exist before
        // it and stay until its runs have ended.
        options.callHooks.initialVisual = [f](const RunContext& context, const ChatOperation& operation,
                                              const QJsonObject& arguments, const std::optional<QString>& note) {
            return f->initialVisual(context, operation, arguments, note);
        };
        options.desktop.apps = apps.get();
        options.desktop.windowText = windowText.get();
        DesktopPermissionStore* store = permissions.get();
        options.desktop.authorize = [store](RunContext context, DesktopPermission permission, QString target) {
            return store->require(permission, target, {}, {}, context.cancellation);
        };
        options.desktop.updateDesktopFrame = [f](const RunContext& context, const VisualTarget& target,
                                                 const std::optional<QImage>& image) {
            return f->updateDesktopFrame(context, target, image);
        };
        // The lifecycle goes first because it was built on the runner of the runtime that the next
        // line replaces.
        turns.reset();
        runtime = std::make_unique<AgentRuntime>(*workspace, std::move(options));
        turns = std::make_unique<TurnLifecycle>(*workspace, agentTurnOf(runtime->runner()));
        // On a busy machine the window manager may refuse the first activation.
        for (int attempt = 0; attempt < 20; ++attempt) {
            // Exit code 0 means the window was found and activated. Otherwise it tries again after
            // 500 ms, up to 20 times, and then goes on without failing the setup.
            if (QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("探针主窗口"),
                                   QStringLiteral("windowactivate"), QStringLiteral("--sync")}) == 0)
                break;
            QThread::msleep(500);
        }
        QThread::msleep(400);
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped SetUp too. The workspace is then null, and the
        // base version would dereference it.
        if (workspace)
            TurnScenario::TearDown();
    }

    // Pumps until the conversation settles, noting every monitor value shown.
    bool settleWatching(const QUuid& id)
    {
        return pumpUntil(
            [&] {
                // The monitor is sampled on each poll, before the check for the end, so the last
                // poll still notes its value. A value that comes and goes between two polls is
                // missed.
                const std::optional<LiveVisualMonitor> monitor = workspace->sessions().shown().liveVisualMonitor();
                if (monitor && (shown.isEmpty() || shown.last() != *monitor))
                    shown.append(*monitor);
                // The same end condition as settle, but with 30 seconds, since real desktop steps
                // are part of the run.
                const ::Run* run = latestRun(id);
                return !isLive(id) && !turns->isBusy(id) && run && !runstatus::isLive(run->status);
            },
            30000);
    }
};

TEST_F(VisualMonitorLive, StepsCarryFramesAndTheMonitorFollowsTheRun)
{
    bool dismissed = false;
    // Plays the model one request at a time. Request 0 takes the reply queued before sending; each
    // later request carries the result of the step before, and its reply is queued when it
    // arrives. Index 1 brings the window listing, 2 the result of the press, 3 that of the second
    // look.
    QObject::connect(&server, &FakeModelServer::requestArrived, [&](int index) {
        if (index == 1) {
            // The control id is known only once the first inspect_window has run, so this reply
            // can't be prepared in advance.
            const QString ok = buttonId(server.requests().at(1), QStringLiteral("确定"));
            server.enqueue(toolCall(QStringLiteral("press_button"), {{"id", ok}}));
        } else if (index == 2) {
            // The press has shown its frame: the user closes the monitor of this run.
            dismissed = workspace->sessions().shown().liveVisualMonitor().has_value();
            workspace->sessions().shownForUser().dismissVisualMonitor();
            server.enqueue(toolCall(QStringLiteral("inspect_window"), {{"bundle_id", probe}}));
        } else if (index == 3) {
            server.enqueue(answer({QStringLiteral("已按下确定。")}));
        }
    });
    server.enqueue(toolCall(QStringLiteral("inspect_window"), {{"bundle_id", probe}}));
    const QUuid id = newConversation();
    type(QStringLiteral("在探针窗口里按下确定按钮"));
    turns->send();
    ASSERT_TRUE(settleWatching(id));
    const ::Run* first = latestRun(id);
    ASSERT_EQ(first->status, runstatus::completed) << texts(id).join(" | ").toStdString();
    // The history's run list moves when the next run is added.
    const QUuid firstID = first->id;
    EXPECT_TRUE(dismissed) << "the monitor was showing when it was closed";

    // What the monitor showed: frames with pictures, the press with its pointer.
    ASSERT_FALSE(shown.isEmpty());
    // Not each value is a press, so the flag makes sure that at least one had a pointer. Otherwise
    // the checks inside the branch might never run.
    bool pressShown = false;
    for (const LiveVisualMonitor& monitor : shown) {
        EXPECT_EQ(monitor.runID, first->id);
        EXPECT_TRUE(monitor.snapshot.image);
        if (monitor.snapshot.cursorPulse) {
            pressShown = true;
            // The position is a fraction of the picture, not pixels: 0.5 would be its middle. Both
            // ends are excluded, so a pointer stuck on the border fails.
            EXPECT_TRUE(monitor.snapshot.cursorX && *monitor.snapshot.cursorX > 0 && *monitor.snapshot.cursorX < 1);
            EXPECT_TRUE(monitor.snapshot.cursorY && *monitor.snapshot.cursorY > 0 && *monitor.snapshot.cursorY < 1);
            EXPECT_EQ(monitor.snapshot.appName, QStringLiteral("探针"));
        }
    }
    EXPECT_TRUE(pressShown);
    EXPECT_FALSE(pointer.isEmpty()) << "the press showed the agent's pointer";
    // Marks where the first run's values end. Entries below this index belong to it, and the
    // second run's are looked for from here on.
    const qsizetype shownInFirst = shown.size();

    // workspace.json keeps every step's snapshot; each frame is a JPEG in chat-images. A
    // frame encoded while its step was finishing is written by a save of its own.
    pumpUntil(
        [&] {
            // The file is read anew on each poll, as the last frames may reach it only with a
            // later save. Running out of time isn't reported here; the assertions on the fresh
            // read below do that.
            const History file = storedHistory();
            const ::Run* run = file.run(first->id);
            if (!run || !run->operations)
                return false;
            for (const ChatOperation& operation : *run->operations)
                if (!operation.visualSnapshot() || !operation.visualSnapshot()->image)
                    return false;
            return true;
        },
        5000);
    const History stored = storedHistory();
    const ::Run* saved = stored.run(first->id);
    ASSERT_TRUE(saved && saved->operations);
    QStringList details;
    const ChatImageStore images(workspace->composer().imageFolder());
    for (const ChatOperation& operation : *saved->operations) {
        details.append(operation.detail);
        ASSERT_TRUE(operation.visualSnapshot()) << operation.detail.toStdString();
        EXPECT_EQ(operation.visualSnapshot()->source, OperationVisualSnapshot::Source::desktopApp);
        ASSERT_TRUE(operation.visualSnapshot()->image) << operation.detail.toStdString();
        // The snapshot holds just a reference to its picture, which the image store turns into a
        // path in the chat image folder.
        QFile file(images.path(*operation.visualSnapshot()->image));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith("\xFF\xD8")) << "a JPEG";
        EXPECT_LE(bytes.size(), ChatImageStore::maxFrame);
    }
    // The saved steps must match the scripted tool calls in number and order, which also makes
    // index 2 the inspection that came after the close.
    EXPECT_EQ(details, (QStringList{"inspect_window", "press_button", "inspect_window"}));
    // The step after the close was not shown.
    for (qsizetype i = 0; i < shownInFirst; ++i)
        EXPECT_NE(shown.at(i).snapshot.image, saved->operations->at(2).visualSnapshot()->image);

    // The next run shows its monitor again.
    server.enqueue(toolCall(QStringLiteral("inspect_window"), {{"bundle_id", probe}}));
    QObject::disconnect(&server, &FakeModelServer::requestArrived, nullptr, nullptr);
    // The second run needs no ids from the window, so both of its replies, the tool call and the
    // closing answer, are queued before sending.
    server.enqueue(answer({QStringLiteral("看过了。")}));
    type(QStringLiteral("再看一下探针窗口"));
    turns->send();
    ASSERT_TRUE(settleWatching(id));
    const ::Run* second = latestRun(id);
    // Compares with the copied id because the pointer to the first run may no longer be valid.
    ASSERT_NE(second->id, firstID);
    bool secondShown = false;
    // If the first run left 5 values, the search starts at index 5. One value with the second
    // run's id and a picture is enough to show that the close didn't carry over.
    for (qsizetype i = shownInFirst; i < shown.size(); ++i)
        secondShown = secondShown || (shown.at(i).runID == second->id && shown.at(i).snapshot.image);
    EXPECT_TRUE(secondShown);
}

}  // namespace
