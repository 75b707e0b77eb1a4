#include "TurnScenario.h"

#include "store/RunStatus.h"
#include "store/WorkspaceEnvironment.h"
#include "turns/DesktopPermissionGate.h"

using namespace turntest;

namespace {

// A permission queue whose permission the test grants.
class FakePermissions : public DesktopPermissionRequest {
public:
    bool granted = false;
    int waits = 0;
    bool isGranted(DesktopPermission) const override { return granted; }
    QCoro::Task<> require(DesktopPermission, QString, std::function<void()> onWait, std::function<void()> check,
                          CancellationToken) override
    {
        if (granted)
            co_return;
        ++waits;
        onWait();
        while (!granted) {
            co_await async::yield();
            check();
        }
    }
};

struct GateHome {
    TempHome home;
    InMemoryKeychain keychain;
    std::unique_ptr<Workspace> workspace;
    FakePermissions shared;
    QStringList lines;  // status and step of each update
    std::unique_ptr<DesktopPermissionGate> gate;
    RunContext context;

    explicit GateHome(bool unattended)
    {
        WorkspaceEnvironment environment;
        environment.appFolder = home.dataHome() + QStringLiteral("/Halvex");
        environment.documentsFolder = home.path() + QStringLiteral("/Documents");
        environment.defaults = &home.defaults();
        environment.keychain = &keychain;
        if (unattended)
            environment.smokeProjectsDirectory = home.path() + QStringLiteral("/smoke");
        workspace = std::make_unique<Workspace>(std::move(environment));
        async::runBlocking(workspace->load());
        gate = std::make_unique<DesktopPermissionGate>(
            *workspace, shared, [this](const RunContext&, const QString& status, const QString& step) {
                lines.append(status + QStringLiteral(" | ") + step);
            });
        context = workspace->sessions().open(QUuid::createUuid(), QUuid::createUuid(), false, true);
    }
};

struct Outcome {
    bool done = false;
    QString error;
};

QCoro::Task<> waitFor(DesktopPermissionGate* gate, RunContext context, DesktopPermissionRequest* queue, Outcome* out)
{
    try {
        co_await gate->require(context, DesktopPermission::accessibility, QStringLiteral("X"), queue);
    } catch (const UserFacingError& error) {
        out->error = error.message();
    } catch (const Cancelled&) {
        out->error = QStringLiteral("cancelled");
    }
    out->done = true;
}

TEST(DesktopPermissionGate, AWaitForAPermissionShowsItsTwoSteps)
{
    const QString waiting = runstatus::awaitingPermission + QStringLiteral(" | 等待你为「X」开启辅助功能");
    const QString granted = runstatus::running + QStringLiteral(" | 权限已生效，继续操作「X」");
    struct Row {
        const char* name;
        bool unattended;
        bool grantedBefore;
        bool customQueue;
        bool stop;  // else grant
        QStringList lines;
        QString error;
    };
    const Row rows[] = {
        {"already granted", false, true, false, false, {}, QString()},
        {"granted while it waits", false, false, false, false, {waiting, granted}, QString()},
        {"stopped while it waits", false, false, false, true, {waiting}, QStringLiteral("cancelled")},
        {"unattended without the permission", true, false, false, false, {},
         QStringLiteral("当前无人值守实测未开启系统「辅助功能」权限，无法直接读取该桌面窗口，请结合其他可用渠道给出结论或提示用户开启权限后查看。")},
        {"unattended with a queue of its own", true, false, true, false, {waiting, granted}, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GateHome gate(row.unattended);
        FakePermissions own;
        FakePermissions& queue = row.customQueue ? own : gate.shared;
        queue.granted = row.grantedBefore;
        Outcome outcome;
        async::launch(waitFor(gate.gate.get(), gate.context, row.customQueue ? &own : nullptr, &outcome));
        pumpFor(30);
        if (!outcome.done) {
            if (row.stop)
                gate.context.cancellation.cancel();
            else
                queue.granted = true;
            ASSERT_TRUE(pumpUntil([&] { return outcome.done; }, 3000));
        }
        EXPECT_EQ(gate.lines, row.lines);
        EXPECT_EQ(outcome.error, row.error);
    }
}

}  // namespace
