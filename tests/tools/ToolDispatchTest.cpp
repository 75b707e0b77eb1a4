// The frame of a call: the offered-name check, the chain of name tests, the
// gates of the switches and the run boundary, and approval cards of the run.
#include "ToolTestSupport.h"

#include "store/RunStatus.h"
#include "tools/CardApprovals.h"
#include "tools/ToolSchemas.h"

#include <QTimer>

using namespace tooltest;

namespace {

// Checks what surrounds a tool's own work: whether the name was offered, which family takes the
// call, whether its gate passes, and how an approval card holds and settles it. Counting families
// name themselves in their result, so a test can tell who answered a name that several claim, and
// their counters show whether a refused call got through. For the real shell tool, a marker file
// plays that role. The card tests at the end build a second host and dispatcher on the same
// workspace, start a call, and then answer it from the event loop.
class CountingFamily : public ToolFamily {
public:
    // The first name doubles as the family's label in its results, so the list must not be empty.
    CountingFamily(ToolPlace place, QStringList names, ToolGate gate) : m_place(place), m_names(std::move(names)), m_gate(gate) {}
    ToolPlace place() const override { return m_place; }
    bool handles(const QString& name) const override { return m_names.contains(name); }
    ToolGate gate(const QString&) const override { return m_gate; }
    // Offers nothing, so these names do not reach a request by way of the tool list. Tests that
    // call them insert the name into `offered` or use the draft-save exception.
    QList<SlottedSchema> definitions(const ToolListRequest&) const override { return {}; }
    QCoro::Task<QString> perform(ToolCall& call) override
    {
        ++*calls;
        // A family whose names begin with `mcp`, asked for `read_text_file`, returns `mcp ran
        // read_text_file`.
        co_return m_names.first() + QStringLiteral(" ran ") + call.name();
    }
    // Tests copy this pointer before moving the family into the dispatcher; afterwards it is their
    // way to read the count.
    std::shared_ptr<int> calls = std::make_shared<int>(0);

private:
    ToolPlace m_place;
    QStringList m_names;
    ToolGate m_gate;
};

// Calls the gate function directly with plain values, so no workspace or dispatcher is involved.
TEST(ToolGateTest, SwitchTruthTable)
{
    struct Row {
        const char* name;
        ToolGate gate;
        ToolSwitches switches;  // useTools, useBrowser, turnTools, turnBrowser, tools, browser, plugin
        bool passes;
    };
    // The rows fit these rules. Lookup passes if tools or browser is offered and that same one is
    // on or granted for the turn. Chrome needs the browser offered, and either a browser grant or
    // the browser switch together with tools on or granted. Browser needs it offered, the plugin
    // connected, and the browser on or granted; the tools switch does not matter. For example,
    // with the browser on and tools off, lookup passes and Chrome does not.
    const Row rows[] = {
        {"lookup: nothing offered", ToolGate::lookup, {false, false, true, true, true, true, true}, false},
        {"lookup: tools offered and on", ToolGate::lookup, {true, false, false, false, true, false, false}, true},
        {"lookup: tools offered but off, not granted", ToolGate::lookup, {true, false, false, false, false, false, false}, false},
        {"lookup: tools off but granted for the turn", ToolGate::lookup, {true, false, true, false, false, false, false}, true},
        {"lookup: tools off, browser offered and on", ToolGate::lookup, {true, true, false, false, false, true, false}, true},
        {"lookup: browser offered, off, granted", ToolGate::lookup, {false, true, false, true, false, false, false}, true},
        {"chrome: browser on, tools off, none granted", ToolGate::chrome, {true, true, false, false, false, true, false}, false},
        {"chrome: browser and tools on", ToolGate::chrome, {false, true, false, false, true, true, false}, true},
        {"chrome: browser granted, both switches off", ToolGate::chrome, {false, true, false, true, false, false, false}, true},
        {"chrome: browser granted but not offered", ToolGate::chrome, {true, false, true, true, true, true, true}, false},
        {"chrome: tools granted, browser on", ToolGate::chrome, {false, true, true, false, false, true, false}, true},
        {"browser: every switch on, plugin not connected", ToolGate::browser, {true, true, true, true, true, true, false}, false},
        {"browser: offered, on, plugin connected", ToolGate::browser, {false, true, false, false, false, true, true}, true},
        {"browser: offered, granted, plugin connected", ToolGate::browser, {false, true, false, true, false, false, true}, true},
        {"browser: browser off and not granted", ToolGate::browser, {true, true, true, false, true, false, true}, false},
        {"none: everything off", ToolGate::none, {}, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(toolgate::passes(row.gate, row.switches), row.passes) << row.name;
}

// Adds a command with a visible effect, so that a test can prove a call did or did not run by
// looking for a file and not by trusting the returned text.
class ToolDispatchTest : public ToolFixture {
protected:
    QString marker() const { return folder + QStringLiteral("/marker"); }
    // The command uses a relative name, which the shell resolves against `cwd`; the file created
    // is therefore the one `marker()` points to.
    QJsonObject touchMarker() const
    {
        return {{QStringLiteral("command"), QStringLiteral("touch marker")}, {QStringLiteral("cwd"), folder}};
    }
};

TEST_F(ToolDispatchTest, UnofferedNamesAreRefusedInEveryModeAndNothingRuns)
{
    // Full access is included because it skips approval cards: it must not skip the check of
    // offered names as well.
    for (Access mode : {Access::ask, Access::scoped, Access::full}) {
        ToolRequest r = request(QStringLiteral("run_command"), touchMarker(), mode);
        r.offered.remove(QStringLiteral("run_command"));  // e.g. the user switched tools off for the request
        EXPECT_EQ(thrownMessage([&] { async::runBlocking(dispatcher->invoke(r, turn, context)); }),
                  QStringLiteral("当前版本不支持此工具。"))
            << accessRawValue(mode).toStdString();
    }
    // Not even the ask-mode pass produced a card, so the name is checked before the user is
    // bothered.
    EXPECT_TRUE(approvals.cards.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(marker()));

    // The same call offered runs (full access: no card).
    EXPECT_EQ(invoke(QStringLiteral("run_command"), touchMarker(), Access::full), QStringLiteral("退出码 0\n"));
    EXPECT_TRUE(QFileInfo::exists(marker()));
}

// Inserting each name by hand passes the offered check, which leaves the second obstacle: no
// registered family handles it. Both obstacles give the same message. `Run_command` is among the
// names because matching is case-sensitive.
TEST_F(ToolDispatchTest, NamesOfUnregisteredFamiliesAreRefusedEvenWhenListed)
{
    for (const char* name : {"save_text", "git_status", "inspect_project", "chrome_read", "open_page", "Run_command",
                             "read_window_text", "mcp_x_0123456789abcdef0123"}) {
        ToolRequest r = request(QString::fromLatin1(name), {}, Access::full);
        r.offered.insert(r.name);
        EXPECT_EQ(thrownMessage([&] { async::runBlocking(dispatcher->invoke(r, turn, context)); }),
                  QStringLiteral("当前版本不支持此工具。"))
            << name;
    }
}

TEST_F(ToolDispatchTest, TheRunLoopsDraftSaveIsAdmittedAlone)
{
    auto saves = std::make_unique<CountingFamily>(ToolPlace::artifactSaves, QStringList{QStringLiteral("save_text")}, ToolGate::none);
    // Taken before the move below, after which `saves` is empty.
    const auto calls = saves->calls;
    dispatcher->add(std::move(saves));

    ToolRequest save = request(QStringLiteral("save_text"), {}, Access::full);
    // With nothing offered, the internal flag is what admits the call.
    save.offered.clear();
    save.internalDraftSave = true;
    EXPECT_EQ(async::runBlocking(dispatcher->invoke(save, turn, context)), QStringLiteral("save_text ran save_text"));
    EXPECT_EQ(*calls, 1);

    // The same flag on a tool that is registered and would otherwise run. The refusal shows that
    // the flag covers the draft save and does not switch off the offered check in general.
    ToolRequest other = request(QStringLiteral("run_command"), touchMarker(), Access::full);
    other.offered.clear();
    other.internalDraftSave = true;
    EXPECT_EQ(thrownMessage([&] { async::runBlocking(dispatcher->invoke(other, turn, context)); }),
              QStringLiteral("当前版本不支持此工具。"));
    EXPECT_FALSE(QFileInfo::exists(marker()));
}

TEST_F(ToolDispatchTest, TheChainFollowsPlacesNotRegistrationOrder)
{
    // Each family claims a name that another registered one also handles. `read_text_file` belongs
    // to the file tools as well, and `chrome_read` is claimed by both lookup and Chrome.
    auto mcp = std::make_unique<CountingFamily>(ToolPlace::mcp, QStringList{QStringLiteral("mcp"), QStringLiteral("read_text_file")}, ToolGate::none);
    auto lookup = std::make_unique<CountingFamily>(ToolPlace::webLookup, QStringList{QStringLiteral("lookup"), QStringLiteral("chrome_read")}, ToolGate::none);
    auto chrome = std::make_unique<CountingFamily>(ToolPlace::chromeTabs, QStringList{QStringLiteral("chrome"), QStringLiteral("chrome_read")}, ToolGate::none);
    // Chrome is added before lookup, yet lookup must answer `chrome_read`. If registration order
    // decided, the label in the result would be `chrome`.
    dispatcher->add(std::move(chrome));
    dispatcher->add(std::move(mcp));
    dispatcher->add(std::move(lookup));
    for (const auto& [name, expected] : {std::pair{"read_text_file", "mcp ran read_text_file"},
                                         std::pair{"chrome_read", "lookup ran chrome_read"}}) {
        ToolRequest r = request(QString::fromLatin1(name), {}, Access::full);
        r.offered.insert(r.name);
        EXPECT_EQ(async::runBlocking(dispatcher->invoke(r, turn, context)), QString::fromUtf8(expected)) << name;
    }
}

TEST_F(ToolDispatchTest, GatesRefuseBeforeTheFamilyRunsAndReadTheLiveSwitches)
{
    auto chrome = std::make_unique<CountingFamily>(ToolPlace::chromeTabs, QStringList{QStringLiteral("chrome_read")}, ToolGate::chrome);
    const auto calls = chrome->calls;
    dispatcher->add(std::move(chrome));
    ToolRequest r = request(QStringLiteral("chrome_read"), {}, Access::full);
    r.offered.insert(r.name);
    // Marks the browser as offered for this request. The live switches set next are the other half
    // of what the Chrome gate asks for.
    r.useBrowser = true;

    workspace->setToolsEnabled(true);
    workspace->setBrowserEnabled(true);
    EXPECT_EQ(async::runBlocking(dispatcher->invoke(r, turn, context)), QStringLiteral("chrome_read ran chrome_read"));

    workspace->setToolsEnabled(false);  // switched off during the turn: the next gate refuses
    // The request is the same object as in the passing call and just the workspace switch has
    // changed, so the gate cannot be using values saved when the request was made.
    EXPECT_EQ(thrownMessage([&] { async::runBlocking(dispatcher->invoke(r, turn, context)); }),
              QStringLiteral("本次对话的浏览器工具已关闭。"));
    // A grant for the turn passes the gate although the tools switch is still off.
    r.turnBrowser = true;
    EXPECT_EQ(async::runBlocking(dispatcher->invoke(r, turn, context)), QStringLiteral("chrome_read ran chrome_read"));
    // Three calls, two runs: the refused one was stopped before it reached the family.
    EXPECT_EQ(*calls, 2);
}

TEST_F(ToolDispatchTest, AStoppedOrSteeredRunFailsAtTheGateBeforeTheSwitches)
{
    auto chrome = std::make_unique<CountingFamily>(ToolPlace::chromeTabs, QStringList{QStringLiteral("chrome_read")}, ToolGate::chrome);
    dispatcher->add(std::move(chrome));
    ToolRequest r = request(QStringLiteral("chrome_read"), {}, Access::full);
    r.offered.insert(r.name);  // useBrowser false: the switches would refuse

    // The redirect is waiting when the gate is reached. `TurnRedirected`, and not the message
    // about closed browser tools, proves that the run boundary is checked ahead of the switches.
    context.session->deliverSteer(QJsonObject{});
    EXPECT_THROW(async::runBlocking(dispatcher->invoke(r, turn, context)), TurnRedirected);
    // Takes the waiting redirect out of the session. The stopped call below uses the same session
    // and could otherwise end in `TurnRedirected` again instead of `Cancelled`.
    context.session->steering.take();

    CancellationToken stop;
    // A copy, so that cancelling affects this call's context and leaves the fixture's own token
    // alone.
    RunContext stopped = context;
    stopped.cancellation = stop;
    // Cancelled after the token was copied into the context, and the call still has to notice.
    // Copies of a token therefore share one state.
    stop.cancel();
    EXPECT_THROW(async::runBlocking(dispatcher->invoke(r, turn, stopped)), Cancelled);
}

// A tool's step lands in the run record and shows as the run's live activity;
// a status change alone keeps the activity.
TEST_F(ToolDispatchTest, ARunUpdateRecordsTheStepAndShowsIt)
{
    host->updateRun(context, runstatus::running, QStringLiteral("已读取 a.txt"));
    // Without a step text the status alone changes: the last step and the activity checked below
    // are still those of the previous update.
    host->updateRun(context, runstatus::awaitingApproval, std::nullopt);
    // The global qualifier is needed because the test base class has a member called `Run`, which
    // would hide the record type here.
    const ::Run* run = workspace->history().run(runID);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->status, runstatus::awaitingApproval);
    EXPECT_EQ(run->steps.value(run->steps.size() - 1), QStringLiteral("已读取 a.txt"));
    EXPECT_EQ(workspace->sessions().of(context).runFrame().activity, QStringLiteral("已读取 a.txt"));

    async::runBlocking(workspace->flushed());
}

// The real card in the run's session: the status follows it and the user's answer decides.
class CardApprovalTest : public ToolDispatchTest {
protected:
    // Declared ahead of the host and dispatcher so that it is destroyed after them: the host is
    // given a pointer to it, and the dispatcher is built on the host.
    CardApprovals cards;
    std::unique_ptr<ToolHost> cardHost;
    std::unique_ptr<ToolDispatcher> cardDispatcher;

    void SetUp() override
    {
        // Has to come first, since the workspace and the background commands used below belong to
        // the base fixture.
        ToolDispatchTest::SetUp();
        ToolHost::Services services;
        services.approvals = &cards;
        services.backgroundCommands = &background;
        cardHost = std::make_unique<ToolHost>(*workspace, std::move(services));
        // The host and the cards need each other. The host receives the cards' address when it is
        // built, and the cards can be attached once it exists.
        cards.attach(*cardHost);
        cardDispatcher = std::make_unique<ToolDispatcher>(*cardHost);
        cardDispatcher->add(std::make_unique<ShellTools>(*cardHost));
    }
};

TEST_F(CardApprovalTest, TheCardWaitsForTheAnswerWithTheRunAwaitingApproval)
{
    // The declined pass has to come first. Its check that no marker exists would fail if the
    // allowed pass had already created the file.
    for (const bool allowed : {false, true}) {
        begin(QStringLiteral("run_command"), touchMarker());
        // The call runs up to the card and suspends there, before any event loop is started. That
        // is why the card can be read from the session in the very next statement.
        QCoro::Task<QString> task = cardDispatcher->invoke(request(QStringLiteral("run_command"), touchMarker(), Access::ask), turn, context);
        const std::optional<Approval> card = workspace->sessions().of(context).approval();
        ASSERT_TRUE(card.has_value());
        EXPECT_EQ(card->action, QStringLiteral("运行本机命令"));
        EXPECT_FALSE(card->explicitChoice);
        EXPECT_EQ(run().status, runstatus::awaitingApproval);
        // `runBlocking` below holds this thread until the task ends, so the answer is queued
        // beforehand and delivered while it waits. The card's id goes along to say which card is
        // being answered.
        QTimer::singleShot(0, [&] { workspace->sessions().shownForUser().resolve(allowed, card->id); });
        if (allowed) {
            EXPECT_EQ(async::runBlocking(std::move(task)), QStringLiteral("退出码 0\n"));
        } else {
            EXPECT_EQ(thrownMessage([&] { async::runBlocking(std::move(task)); }),
                      QStringLiteral("你已拒绝「运行本机命令」，任务已停止。"));
        }
        // Either answer puts the run back to running, a refusal included. Compare the stop during
        // a card, where the status stays as it was.
        EXPECT_EQ(run().status, runstatus::running);
        EXPECT_EQ(QFileInfo::exists(marker()), allowed);
    }
}

TEST_F(CardApprovalTest, FullAccessAnswersAnOrdinaryCardButNotARiskyOne)
{
    begin(QStringLiteral("run_command"), touchMarker());
    QCoro::Task<QString> ordinary = cardDispatcher->invoke(request(QStringLiteral("run_command"), touchMarker(), Access::ask), turn, context);
    // No answer is given here. Raising the access to full while the card is open settles it, and
    // the command goes on to run.
    QTimer::singleShot(0, [&] { workspace->sessions().accessChanged(Access::full); });
    EXPECT_EQ(async::runBlocking(std::move(ordinary)), QStringLiteral("退出码 0\n"));

    const QJsonObject risky{{QStringLiteral("command"), QStringLiteral("sudo true")}, {QStringLiteral("cwd"), folder}};
    begin(QStringLiteral("run_command"), risky);
    // Started with full access already in force, and a card still appears, because a sensitive
    // command needs the user's explicit choice.
    QCoro::Task<QString> task = cardDispatcher->invoke(request(QStringLiteral("run_command"), risky, Access::full), turn, context);
    const std::optional<Approval> card = workspace->sessions().of(context).approval();
    ASSERT_TRUE(card.has_value());
    EXPECT_TRUE(card->explicitChoice);
    EXPECT_EQ(card->action, QStringLiteral("确认执行敏感或线上命令（请求管理员权限 (sudo)）"));
    QTimer::singleShot(0, [&] {
        // The same change that settled the ordinary card must leave this one open, so its presence
        // is checked before it is declined. Declining also keeps `sudo true` from running.
        workspace->sessions().accessChanged(Access::full);
        EXPECT_TRUE(workspace->sessions().of(context).approval().has_value());
        workspace->sessions().shownForUser().resolve(false, card->id);
    });
    EXPECT_THROW(async::runBlocking(std::move(task)), ApprovalDeclined);
}

// A stop ends the wait with `Cancelled` and without an answer, so the step that sets an answered
// run back to running does not take place.
TEST_F(CardApprovalTest, AStopDuringTheCardLeavesTheStatusWaiting)
{
    CancellationToken stop;
    RunContext stopped = context;
    stopped.cancellation = stop;
    begin(QStringLiteral("run_command"), touchMarker());
    QCoro::Task<QString> task = cardDispatcher->invoke(request(QStringLiteral("run_command"), touchMarker(), Access::ask), turn, stopped);
    // Queued so that it fires while the task is suspended at its card; cancelling before the call
    // would test the gate instead.
    QTimer::singleShot(0, [&] { stop.cancel(); });
    EXPECT_THROW(async::runBlocking(std::move(task)), Cancelled);
    EXPECT_EQ(run().status, runstatus::awaitingApproval);
    // A cancelled card counts as no approval, so the command must not have run.
    EXPECT_FALSE(QFileInfo::exists(marker()));
}

}  // namespace
