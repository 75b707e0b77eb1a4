// A turn that ran a Chrome tool releases the Chrome side at its exit,
// delivered or failed; a turn that never did releases nothing.
#include "CallScenario.h"

#include "agent/calls/UIAutomationLock.h"
#include "tools/ToolFamily.h"

#include <QCoreApplication>

using namespace callscenario;

namespace {

// chrome_tabs (a Chrome tool) and probe_step, offered at the local-file slot.
class TabTools : public ToolFamily {
public:
    // Both tools share this place, so the probe_step cases show that belonging to this family does
    // not by itself count as having attached Chrome.
    ToolPlace place() const override { return ToolPlace::chromeTabs; }
    bool handles(const QString& name) const override { return name == u"chrome_tabs" || name == u"probe_step"; }
    QList<SlottedSchema> definitions(const ToolListRequest&) const override
    {
        return testSchemas({QStringLiteral("chrome_tabs"), QStringLiteral("probe_step")});
    }
    QCoro::Task<QString> perform(ToolCall& call) override
    {
        co_return call.name() == u"chrome_tabs" ? QStringLiteral("两个标签页") : QStringLiteral("好");
    }
};

// A free function rather than a coroutine lambda: the pointer is copied into the coroutine's own
// frame and does not depend on a closure staying alive.
QCoro::Task<> countDetach(int* detached)
{
    *detached += 1;
    co_return;
}

// PrintTo lets GoogleTest show the row's name in a failure instead of its raw bytes.
struct ReleaseCase {
    const char* name;
    const char* tool;
    bool failsAfter;  // the request after the call is rejected
    int detached;
    friend void PrintTo(const ReleaseCase& row, std::ostream* out) { *out << row.name; }
};

class ChromeReleaseTest : public CallScenario, public ::testing::WithParamInterface<ReleaseCase> {
protected:
    UIAutomationLock lock;
    int detached = 0;

    void SetUp() override
    {
        // The base goes first because it creates the runtime and workspace used below.
        CallScenario::SetUp();
        lock.chromeDetacher = [counter = &detached]() { return countDetach(counter); };
        hooks.lock = &lock;
        // The base SetUp installed a phase before hooks.lock was set, so a new one is needed for
        // the lock to take part.
        installPhase();
        runtime->dispatcher().add(std::make_unique<TabTools>());
        // Replaces the ask mode left by the base; no case here scripts an answer to an approval
        // card.
        workspace->setAccess(Access::full);
    }
};

TEST_P(ChromeReleaseTest, TheTurnsExitReleasesChromeOnlyWhenItAttachedIt)
{
    const ReleaseCase& row = GetParam();
    // A turn makes two model requests: the first is answered with the tool call, the second with
    // either the closing text or a 401.
    server.enqueue(toolReply({{QStringLiteral("c1"), QString::fromLatin1(row.tool), {}}}));
    if (row.failsAfter)
        server.enqueue(FakeResponse::json(
            {{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), QStringLiteral("bad key")}}}}, 401));
    else
        server.enqueue(textReply(QStringLiteral("共有两个标签页。")));

    QUuid runID;
    const TurnResult result = runTurn(addConversation(), QStringLiteral("看看浏览器里开着哪些标签页"), &runID);
    EXPECT_EQ(result.failed, row.failsAfter) << result.error.toStdString();
    // Lets events still queued at the end of the turn run before the detach count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(detached, row.detached);
    // Both checks hold in all four rows: after the turn nobody owns Chrome and the lock is free,
    // whether or not a detach was expected.
    EXPECT_FALSE(lock.chromeOwner);
    EXPECT_FALSE(lock.held());
}

// The last argument turns each row's name into the test's suffix, so names must be unique and
// contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Exits, ChromeReleaseTest,
    ::testing::Values(ReleaseCase{"chrome_then_delivered", "chrome_tabs", false, 1},
                      ReleaseCase{"chrome_then_failed", "chrome_tabs", true, 1},
                      ReleaseCase{"no_chrome_delivered", "probe_step", false, 0},
                      ReleaseCase{"no_chrome_failed", "probe_step", true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
