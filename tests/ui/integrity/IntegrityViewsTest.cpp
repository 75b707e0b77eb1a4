/*
 * Drives the integrity badge, receipt panel and check-up widgets without a real probe. Check-ups
 * end in a scripted runner that records the call and waits until the test completes or fails it,
 * so a test decides when an answer arrives, even after a cancel. The fixture stores one connection
 * first, and tests change or delete that record to see whether a check-up is still offered or
 * started. Answers and opened pop-ups take effect once events have run, so checks on them follow
 * uitest::settle(). The last test runs a check-up inside a real pop-up and measures its geometry.
 */
#include "base/Async.h"
#include "base/OneShotWait.h"
#include "provider/Connections.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "ui/integrity/IntegrityCheckButton.h"
#include "ui/integrity/IntegrityCheckView.h"
#include "ui/integrity/IntegrityReceiptPanel.h"
#include "ui/integrity/IntegrityShieldButton.h"
#include "ui/integrity/IntegrityTexts.h"
#include "../UiTestSupport.h"

#include <QComboBox>
#include <QScreen>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Receipt = ExecutionIntegrityReceipt;
using Status = Receipt::Status;
using Report = ExecutionIntegrityBenchmark::Report;
using State = IntegrityCheckView::State;

// Builds a gateway request whose status follows from the two models: equal names are verified,
// different ones altered, and a missing returned model partial. The requested model defaults to
// acme-7.
Receipt::Request request(const QUuid& connection, const QString& effort, std::optional<QString> returned,
                         const QString& requested = QStringLiteral("acme-7"))
{
    Receipt::Request r;
    r.engineKind = Receipt::EngineKind::customGateway(QStringLiteral("relay.example"));
    r.connectionID = connection;
    r.endpoint = QStringLiteral("relay.example");
    r.requestedModel = requested;
    r.returnedModel = std::move(returned);
    r.requestedEffort = effort;
    return r;
}

// Collects the texts of the labels with this object name. Under a visible root, explicitly hidden
// labels are skipped. Under a root that was never shown they are included, so an empty list there
// means that no such label exists.
QStringList labels(const QWidget& root, const QString& name)
{
    QStringList out;
    for (const QLabel* label : root.findChildren<QLabel*>(name))
        if (!label->isHidden() || !root.isVisible())
            out.append(label->text());
    return out;
}

// Builds a finished check-up report whose logic receipt has the wanted status: verified returns
// acme-7, partial returns no model, and another status returns acme-9. The tools receipt agrees in
// each case, so the logic receipt alone decides the overall status. The pass flags are independent
// of the receipts. The times are fixed so that tests can expect "250 ms" and "2.50 秒".
Report report(Status logicStatus, bool logicPassed, bool toolPassed)
{
    Report r;
    const QUuid id = QUuid::createUuid();
    r.logic.receipt = Receipt{request(id, "低", logicStatus == Status::verified ? std::optional<QString>("acme-7")
                                                 : logicStatus == Status::partial ? std::nullopt
                                                                                  : std::optional<QString>("acme-9")),
                              {}};
    r.logic.passed = logicPassed;
    r.logic.firstOutput = 0.25;
    r.tools.receipt = Receipt{request(id, "低", "acme-7"), {}};
    r.tools.passed = toolPassed;
    r.elapsed = 2.5;
    return r;
}

// A probe runner whose checks the test finishes one by one.
struct ScriptedRunner {
    // One started check-up: what it was asked to test, the token that shows whether it was
    // cancelled, and the answer it is waiting for.
    struct Call {
        ModelChoice choice;
        CancellationToken token;
        OneShotWait<Report> answer;
    };
    // Shared, so the runner handed to the widgets and the test see the same list. An index is the
    // order of starting: calls->at(0) is the first check-up.
    std::shared_ptr<QList<std::shared_ptr<Call>>> calls = std::make_shared<QList<std::shared_ptr<Call>>>();

    IntegrityProbeRunner runner() const
    {
        auto list = calls;
        // The coroutine uses the captured list only before it suspends. After that it relies on
        // call, a local in its own frame, so it does not reach back into the lambda object while
        // it waits.
        return [list](ModelChoice choice, Connections&, CancellationToken token) -> QCoro::Task<Report> {
            auto call = std::make_shared<Call>(Call{std::move(choice), token, {}});
            list->append(call);
            // Suspends until the test calls complete() or fail() on the answer. A failure comes
            // out of the await as an exception and ends the task with it.
            co_return co_await call->answer.wait();
        };
    }
};

// Gives each test a temporary home, an in-memory keychain, one stored connection and the scripted
// runner. The order of the members counts: connections is built from home and keychain, and runner
// from scripted, so they have to come later.
class IntegrityViews : public ::testing::Test {
public:
    TempHome home;
    InMemoryKeychain keychain;
    Connections connections{home.defaults(), keychain};
    ScriptedRunner scripted;
    integrityprobes::Override runner{scripted.runner()};
    APIConnection relay;

    void SetUp() override
    {
        relay.id = QUuid::createUuid();
        relay.name = QStringLiteral("中转站");
        relay.baseURL = QStringLiteral("https://relay.example/v1");
        relay.models = {QStringLiteral("acme-7"), QStringLiteral("acme-9"), QStringLiteral("acme-off")};
        // The last field set to false disables acme-off. That leaves two enabled models out of
        // three, which the picker test relies on.
        relay.modelSettings = QMap<QString, ConnectionModelSettings>{{QStringLiteral("acme-off"), {QString(), QString(), false}}};
        // Blocks until the connection is stored, so a test body can build widgets on it at once.
        async::runBlocking(connections.save(relay, QStringLiteral("sk")));
    }

    // Verified, altered, partial in this order.
    Receipt mixed() const
    {
        // The worst request sits in the middle, at position 1. A widget that simply took the first
        // or the last request would fail the tests built on this receipt.
        return Receipt{request(relay.id, "自动", "acme-7"),
                       {request(relay.id, "自动（高）", "acme-9"), request(relay.id, "高", std::nullopt)}};
    }
};

// The unit is chosen before rounding. 0.9996 s is below one second, so it stays in milliseconds
// and rounds to "1000 ms", while 1.0 s is already written in seconds with two decimals. 0.0004 s
// is 0.4 ms and gets the "under 1 ms" text.
TEST_F(IntegrityViews, DurationTexts)
{
    const std::pair<double, const char*> rows[] = {
        {0.0004, "不足 1 ms"}, {0.25, "250 ms"}, {0.9996, "1000 ms"}, {1.0, "1.00 秒"}, {2.5, "2.50 秒"},
    };
    for (const auto& [seconds, text] : rows)
        EXPECT_EQ(integritytexts::duration(seconds), QString::fromUtf8(text)) << seconds;
}

// Checks the six evidence rows for each kind of engine. A missing returned model reads differently
// by channel: for a local CLI only the launch arguments are checked, while an official API is said
// to have returned no model ID.
TEST_F(IntegrityViews, EvidenceRowsDescribeTheRequest)
{
    struct Row {
        const char* name;
        Receipt::Request request;
        QStringList values;
    };
    Receipt::Request engine = request(relay.id, "自动", std::nullopt);
    engine.engineKind = Receipt::EngineKind::officialCLI();
    engine.endpoint = QStringLiteral("claude");
    // Copied after the engine kind was set, so the two differ only in the endpoint. A known one is
    // shown under its display name, an unknown one as it stands.
    Receipt::Request unknownEngine = engine;
    unknownEngine.endpoint = QStringLiteral("mystery");
    Receipt::Request direct = request(relay.id, "自动（自动）", std::nullopt);
    direct.engineKind = Receipt::EngineKind::officialAPI();
    direct.hadReasoningTrace = true;
    Receipt::Request fellBack = request(relay.id, "高", "acme-7");
    fellBack.didFallbackEffort = true;
    const Row rows[] = {
        {"an engine without a returned model", engine,
         {"官方本机 CLI · Claude Code", "acme-7", "仅核对 CLI 启动参数", "自动 · 引擎默认", "未观测到", "未检测到参数回退"}},
        {"an engine of no known name", unknownEngine,
         {"官方本机 CLI · mystery", "acme-7", "仅核对 CLI 启动参数", "自动 · 引擎默认", "未观测到", "未检测到参数回退"}},
        {"an official API without a returned model", direct,
         {"原厂直连 API", "acme-7", "未回传模型 ID", "自动（自动） · 已请求", "有公开事件或摘要", "未检测到参数回退"}},
        {"a gateway that fell back", fellBack,
         {"自定义网关 · relay.example", "acme-7", "acme-7", "高 · 已回退", "未观测到", "已发生参数回退"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList titles, values;
        for (const auto& [title, value] : integritytexts::evidenceRows(row.request)) {
            titles.append(title);
            values.append(value);
        }
        // The titles come in a fixed order, which is what lets the values be compared by position.
        EXPECT_EQ(titles, (QStringList{"引擎通道", "请求模型", "返回模型核对", "思考强度送达", "思考记录", "静默降级"}));
        EXPECT_EQ(values, row.values);
    }
}

// The badge takes its text, tooltip, accessible name and symbol from the worst request of the
// receipt. mixed() holds a verified, an altered and a partial one, and altered wins.
TEST_F(IntegrityViews, BadgeNamesTheWorstStatus)
{
    IntegrityShieldButton badge(mixed(), connections, SkinPalette::classic());
    EXPECT_EQ(badge.objectName(), QStringLiteral("ExecutionIntegrityShield"));
    EXPECT_EQ(badge.status(), Status::altered);
    EXPECT_EQ(badge.text(), QStringLiteral("参数异动"));
    EXPECT_EQ(badge.toolTip(), QStringLiteral("原力验真护盾 · 参数异动"));
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("原力验真护盾，参数异动"));
    EXPECT_EQ(integritytexts::statusSymbol(badge.status()), QStringLiteral("exclamationmark.shield"));

    // The size decides whether the text is drawn: the preferred size has room for it, the minimum
    // size does not. The tooltip keeps the full wording, so the status can still be read from a
    // badge without its label.
    badge.resize(badge.sizeHint());
    EXPECT_TRUE(badge.showsLabel());
    badge.resize(badge.minimumSizeHint());
    EXPECT_FALSE(badge.showsLabel());
    EXPECT_EQ(badge.toolTip(), QStringLiteral("原力验真护盾 · 参数异动"));

    // A new receipt on the same button has to change the status and everything derived from it.
    badge.setReceipt(Receipt{request(relay.id, "自动", "acme-7"), {}});
    EXPECT_EQ(badge.text(), QStringLiteral("执行一致"));
    EXPECT_EQ(integritytexts::statusSymbol(badge.status()), QStringLiteral("checkmark.shield"));
    badge.setReceipt(Receipt{request(relay.id, "自动", std::nullopt), {}});
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("原力验真护盾，部分可核查"));
    EXPECT_EQ(integritytexts::statusSymbol(badge.status()), QStringLiteral("shield.lefthalf.filled"));

    QWidget host;
    // The host owns this button and deletes it at the end of the test.
    auto* hosted = new IntegrityShieldButton(mixed(), connections, SkinPalette::classic(), &host);
    host.show();
    QTest::mouseClick(hosted, Qt::LeftButton);
    uitest::settle();
    ASSERT_TRUE(hosted->showing());
    ASSERT_TRUE(hosted->panel());
    EXPECT_EQ(hosted->panel()->shownPosition(), 1);
    // Closes the pop-up window itself, not through the button, so showing() has to notice a close
    // that came from elsewhere.
    hosted->panel()->window()->close();
    uitest::settle();
    EXPECT_FALSE(hosted->showing());
}

TEST_F(IntegrityViews, PanelOpensOnTheLastWorstRequestAndPicksOthers)
{
    IntegrityReceiptPanel panel(mixed(), connections, SkinPalette::classic());
    panel.show();
    uitest::settle();
    EXPECT_EQ(panel.shownPosition(), 1);
    auto* picker = panel.findChild<QComboBox*>(QStringLiteral("IntegrityRequestPicker"));
    ASSERT_TRUE(picker);
    QStringList items;
    for (int i = 0; i < picker->count(); ++i)
        items.append(picker->itemText(i));
    // The texts count from 1 while shownPosition() and the combo box count from 0, so position 1
    // is the second entry.
    EXPECT_EQ(items, (QStringList{"第 1 次 · 自动 · 执行一致", "第 2 次 · 自动（高） · 参数异动", "第 3 次 · 高 · 部分可核查"}));
    EXPECT_EQ(picker->currentIndex(), 1);
    EXPECT_EQ(labels(panel, "IntegrityPanelStatus"), QStringList{"参数异动"});
    EXPECT_EQ(labels(panel, "IntegrityEvidenceValue"),
              (QStringList{"自定义网关 · relay.example", "acme-7", "acme-9", "自动（高） · 已请求", "未观测到", "未检测到参数回退"}));

    ASSERT_TRUE(panel.checkView());
    QPointer<IntegrityCheckView> first = panel.checkView();
    // The check-up targets the model that was asked for. The shown request returned acme-9, yet
    // the choice stays acme-7.
    EXPECT_EQ(first->choice().model, QStringLiteral("acme-7"));
    // Emits the signal Qt sends for a user's pick. setCurrentIndex() would not emit activated, so
    // it could not stand for a choice by hand.
    picker->activated(2);
    uitest::settle();
    EXPECT_EQ(panel.shownPosition(), 2);
    EXPECT_EQ(labels(panel, "IntegrityPanelStatus"), QStringList{"部分可核查"});
    EXPECT_EQ(labels(panel, "IntegrityEvidenceValue").at(2), QStringLiteral("未回传模型 ID"));
    ASSERT_TRUE(panel.checkView());
    EXPECT_TRUE(first.isNull());  // another request: a fresh check-up

    // A growing receipt keeps the choice; a single request shows no picker.
    Receipt grown = mixed();
    // The added request is altered and sits at position 3, where a fresh panel would open. Because
    // position 2 was picked by hand, the panel has to stay there.
    grown.additional.append(request(relay.id, "低", "acme-9"));
    panel.setReceipt(grown);
    EXPECT_EQ(panel.shownPosition(), 2);
    IntegrityReceiptPanel single(Receipt{request(relay.id, "自动", "acme-7"), {}}, connections, SkinPalette::classic());
    EXPECT_FALSE(single.findChild<QComboBox*>(QStringLiteral("IntegrityRequestPicker")));
    EXPECT_EQ(single.shownPosition(), 0);
    // Both requests are altered, so this is a tie. The later one wins, which gives position 1.
    Receipt twoAltered{request(relay.id, "自动", "acme-9"), {request(relay.id, "低", "acme-9")}};
    EXPECT_EQ(IntegrityReceiptPanel(twoAltered, connections, SkinPalette::classic()).shownPosition(), 1);
}

// An open panel has to follow edits to its connection. A new name, or a URL that differs only in
// outer blanks and the case of the host, keeps the check-up. Another host, a disabled model or a
// deleted connection replaces it with the notice.
TEST_F(IntegrityViews, CheckAreaFollowsTheConnection)
{
    struct Row {
        const char* name;
        // The connection is passed by value, so a row edits its own copy and relay stays as it was
        // for the next row.
        std::function<void(Connections&, APIConnection)> change;
        bool offered;
    };
    const Row rows[] = {
        {"a renamed connection is still offered",
         [](Connections& c, APIConnection a) { a.name = "新名字"; c.saveRecord(a); }, true},
        {"stray blanks around the stored URL",
         [](Connections& c, APIConnection a) { a.baseURL = "  https://RELAY.example/v1 \n"; c.saveRecord(a); }, true},
        {"another host", [](Connections& c, APIConnection a) { a.baseURL = "https://other.example/v1"; c.saveRecord(a); }, false},
        {"the model disabled",
         [](Connections& c, APIConnection a) {
             a.modelSettings = QMap<QString, ConnectionModelSettings>{{"acme-7", {QString(), QString(), false}}};
             c.saveRecord(a);
         },
         false},
        {"deleted", [](Connections& c, APIConnection a) { async::runBlocking(c.remove(a)); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Stores the original record again, which undoes the change or deletion made by the row
        // before.
        async::runBlocking(connections.save(relay, std::nullopt));
        IntegrityReceiptPanel panel(Receipt{request(relay.id, "自动", "acme-7"), {}}, connections, SkinPalette::classic());
        ASSERT_TRUE(panel.checkView());
        EXPECT_TRUE(labels(panel, "IntegrityCheckGate").isEmpty());
        // The change comes after the panel is built, so the row tests a live update and not the
        // first layout.
        row.change(connections, relay);
        uitest::settle();
        // The check-up and the notice exclude each other: exactly one of them is there.
        EXPECT_EQ(panel.checkView() != nullptr, row.offered);
        EXPECT_EQ(labels(panel, "IntegrityCheckGate").isEmpty(), row.offered);
        if (!row.offered)
            EXPECT_EQ(labels(panel, "IntegrityCheckGate"), QStringList{"原连接或模型已变更，请到「模型与连接」选择体检对象。"});
        // The offered check-up must hold the record as it is stored now. With the old copy it
        // would refuse to start, as even a rename counts as a changed target.
        if (row.offered)
            EXPECT_EQ(panel.checkView()->choice().connection, connections.items().first());
    }
}

// Walks one view through cancel, success, failure and a further success. Each accepted start adds
// a scripted call: 0 is cancelled, 1 finishes, 2 fails and 3 finishes with a partial receipt.
TEST_F(IntegrityViews, CheckViewStates)
{
    IntegrityCheckView view(ModelChoice{relay, "acme-7"}, connections, SkinPalette::classic());
    EXPECT_EQ(view.state(), State::idle);
    EXPECT_TRUE(view.findChild<QPushButton*>("ExecutionBenchmarkStart"));
    EXPECT_FALSE(view.findChild<QWidget*>("IntegrityCheckResult"));
    EXPECT_FALSE(labels(view, "IntegrityCheckNotice").isEmpty());

    view.start();
    uitest::settle();
    EXPECT_EQ(view.state(), State::running);
    ASSERT_EQ(scripted.calls->size(), 1);
    view.start();  // nothing while running
    uitest::settle();
    EXPECT_EQ(scripted.calls->size(), 1);

    view.cancel();
    // Read without settling first: cancel() returns to idle and marks the token at once.
    EXPECT_EQ(view.state(), State::idle);
    EXPECT_TRUE(scripted.calls->at(0)->token.isCancelled());
    view.start();
    uitest::settle();
    ASSERT_EQ(scripted.calls->size(), 2);
    // The first call answers while the second is running. Its report has to be dropped, or an
    // outdated result would end the new check-up.
    scripted.calls->at(0)->answer.complete(report(Status::altered, false, false));  // the cancelled one, late
    uitest::settle();
    EXPECT_EQ(view.state(), State::running);
    EXPECT_FALSE(view.report());

    scripted.calls->at(1)->answer.complete(report(Status::verified, true, false));
    uitest::settle();
    ASSERT_EQ(view.state(), State::finished);
    // The title follows the receipts, not the probes, so it reports a match although the tools
    // probe failed.
    EXPECT_EQ(labels(view, "IntegrityCheckTitle"), QStringList{"模型回执一致"});
    EXPECT_EQ(labels(view, "IntegrityCheckElapsed"), QStringList{"耗时 2.50 秒"});
    EXPECT_EQ(labels(view, "IntegrityProbeRow"), (QStringList{"代码逻辑探针通过", "原生工具协议未通过"}));
    EXPECT_EQ(labels(view, "IntegrityFirstOutput"), QStringList{"首输出 250 ms"});
    // Matching receipts get no lines of their own; they are listed below, where one returned no
    // model.
    EXPECT_TRUE(labels(view, "IntegrityReceiptLine").isEmpty());

    view.start();
    uitest::settle();
    // Starting again clears the previous report at once, before the new answer is there.
    EXPECT_FALSE(view.report());
    // The message of the exception is shown to the user word for word.
    scripted.calls->at(2)->answer.fail(std::make_exception_ptr(WorkspaceError("模型接口返回 HTTP 401。")));
    uitest::settle();
    EXPECT_EQ(view.state(), State::failed);
    EXPECT_EQ(labels(view, "IntegrityCheckError"), QStringList{"模型接口返回 HTTP 401。"});

    view.start();
    uitest::settle();
    scripted.calls->at(3)->answer.complete(report(Status::partial, true, true));
    uitest::settle();
    EXPECT_FALSE(view.error());
    EXPECT_EQ(labels(view, "IntegrityCheckTitle"), QStringList{"部分可核查"});
    EXPECT_EQ(labels(view, "IntegrityReceiptLine"), (QStringList{"第 1 次回执 · 未回传", "第 2 次回执 · acme-7"}));
}

// The view keeps the choice it was built with and compares it with the stored connection when
// started. Any of these differences makes it fail with the notice before the runner is called,
// including a rename, which the panel above absorbs by offering a fresh choice.
TEST_F(IntegrityViews, CheckViewRefusesAChangedTargetWithoutSending)
{
    const std::function<void(Connections&, APIConnection)> changes[] = {
        [](Connections& c, APIConnection a) { a.name = "改过"; c.saveRecord(a); },
        [](Connections& c, APIConnection a) { async::runBlocking(c.remove(a)); },
        [](Connections& c, APIConnection a) {
            a.modelSettings = QMap<QString, ConnectionModelSettings>{{"acme-7", {QString(), QString(), false}}};
            c.saveRecord(a);
        },
    };
    for (const auto& change : changes) {
        async::runBlocking(connections.save(relay, std::nullopt));
        IntegrityCheckView view(ModelChoice{relay, "acme-7"}, connections, SkinPalette::classic());
        // Has to happen after the view is built; a view made afterwards would not hold an outdated
        // target by the same route.
        change(connections, relay);
        const qsizetype before = scripted.calls->size();
        view.start();
        uitest::settle();
        EXPECT_EQ(view.state(), State::failed);
        EXPECT_EQ(view.error(), QStringLiteral("连接已变化，请重新选择模型。"));
        // An unchanged count shows that the check-up failed before it reached the runner.
        EXPECT_EQ(scripted.calls->size(), before);
    }
}

// The classic skin fills the start button with its accent and the other skin with its bubble
// colour. The two colours of the made-up skin differ, so using the wrong one shows.
TEST_F(IntegrityViews, StartButtonFillFollowsTheSkin)
{
    SkinPalette other = SkinPalette::classic();
    other.id = QStringLiteral("generated");
    other.accent = QColor(0x112233);
    other.bubble = QColor(0x445566);
    SkinPalette classic = SkinPalette::classic();
    IntegrityCheckView plain(ModelChoice{relay, "acme-7"}, connections, classic);
    IntegrityCheckView themed(ModelChoice{relay, "acme-7"}, connections, other);
    EXPECT_EQ(plain.findChild<QPushButton*>("ExecutionBenchmarkStart")->property("fill").value<QColor>(), classic.accent);
    EXPECT_EQ(themed.findChild<QPushButton*>("ExecutionBenchmarkStart")->property("fill").value<QColor>(), other.bubble);
}

// The button opens on the current model if that belongs to this connection and is enabled here,
// and otherwise on acme-7, the first in the list. A model picked by hand lasts until the pop-up
// closes.
TEST_F(IntegrityViews, CheckButtonOpensOnTheRuleModel)
{
    APIConnection other = relay;
    // Only the id differs from relay, so the second row shows that the id, not the name or
    // address, tells whether the current choice belongs here.
    other.id = QUuid::createUuid();
    struct Row {
        const char* name;
        std::optional<ModelChoice> current;
        QString expected;
    };
    const Row rows[] = {
        {"the current choice on this connection", ModelChoice{relay, "acme-9"}, "acme-9"},
        {"the current choice on another connection", ModelChoice{other, "acme-9"}, "acme-7"},
        {"the current model disabled here", ModelChoice{relay, "acme-off"}, "acme-7"},
        {"no current choice", std::nullopt, "acme-7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget host;
        auto* button = new IntegrityCheckButton(relay, row.current, connections, SkinPalette::classic(), &host);
        host.show();
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->accessibleName(), QStringLiteral("体检 中转站"));
        EXPECT_TRUE(button->toolTip().isEmpty());
        button->click();
        uitest::settle();
        ASSERT_TRUE(button->showing());
        EXPECT_EQ(button->model(), row.expected);
        ASSERT_TRUE(button->checkView());
        EXPECT_EQ(button->checkView()->choice().model, row.expected);
        ASSERT_TRUE(button->picker());
        EXPECT_EQ(button->picker()->count(), 2);  // the enabled models only

        QPointer<IntegrityCheckView> first = button->checkView();
        // Picks the other of the two enabled models, so the choice changes in every row. The old
        // check view must be gone afterwards, not retargeted.
        button->pick(row.expected == "acme-7" ? "acme-9" : "acme-7");
        uitest::settle();
        EXPECT_TRUE(first.isNull());
        EXPECT_NE(button->checkView()->choice().model, row.expected);
        button->checkView()->window()->close();
        uitest::settle();
        EXPECT_FALSE(button->showing());
        button->click();  // the next opening starts on the rule's model again
        uitest::settle();
        EXPECT_EQ(button->model(), row.expected);
        button->checkView()->window()->close();
        uitest::settle();
    }

    APIConnection none = relay;
    // With no enabled model left there is nothing to check, so the button is disabled from the
    // start.
    none.modelSettings = QMap<QString, ConnectionModelSettings>{
        {"acme-7", {QString(), QString(), false}}, {"acme-9", {QString(), QString(), false}}, {"acme-off", {QString(), QString(), false}}};
    IntegrityCheckButton disabled(none, std::nullopt, connections, SkinPalette::classic());
    EXPECT_FALSE(disabled.isEnabled());
}

// The receipt's and the check-up's pop-ups take the room their content needs
// once a check-up has filled in its result, and stay on the screen even when
// their button sits at its bottom.
struct PopoverRow {
    const char* name;
    bool receipt;  // the shield's receipt panel, else the settings' check-up button
    bool nearBottom;
};

void PrintTo(const PopoverRow& row, std::ostream* out)
{
    *out << row.name;
}

// IntegrityViews already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class IntegrityPopoverTest : public IntegrityViews, public ::testing::WithParamInterface<PopoverRow> {};

TEST_P(IntegrityPopoverTest, FitsItsContentAfterACheckUpAndStaysOnScreen)
{
    const PopoverRow& row = GetParam();
    QWidget host;
    host.resize(420, 60);
    QAbstractButton* button = nullptr;
    if (row.receipt)
        button = new IntegrityShieldButton(mixed(), connections, SkinPalette::classic(), &host);
    else
        button = new IntegrityCheckButton(relay, std::nullopt, connections, SkinPalette::classic(), &host);
    button->move(40, 20);
    host.show();
    const QRect area = host.screen()->availableGeometry();
    // Puts the button's top about 70 pixels above the lower edge of the usable area, or less with
    // a title bar, so a tall pop-up has little room below it.
    if (row.nearBottom)
        host.move(area.left() + 20, area.bottom() - 90);
    uitest::settle();
    button->click();
    uitest::settle();
    QWidget* popover = nullptr;
    // The pop-up is a window of its own, so it is looked for among the top-level widgets. Either
    // object name will do, which lets both kinds of button share the code.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && (top->objectName() == QStringLiteral("IntegrityReceiptPopover")
                                 || top->objectName() == QStringLiteral("IntegrityCheckPopover")))
            popover = top;
    ASSERT_TRUE(popover);
    auto* check = popover->findChild<IntegrityCheckView*>();
    ASSERT_TRUE(check);
    // Started only once the pop-up is open, so the result makes a window that is already placed
    // grow.
    check->start();
    uitest::settle();
    ASSERT_EQ(scripted.calls->size(), 1);
    // A partial receipt adds the receipt lines to the result, which makes the content taller than
    // a plain match would.
    scripted.calls->at(0)->answer.complete(report(Status::partial, true, false));
    uitest::settle();
    ASSERT_EQ(check->state(), State::finished);
    uitest::settle();

    EXPECT_GE(popover->height(), popover->heightForWidth(popover->width())) << "the content is not squeezed";
    for (const QLabel* label : popover->findChildren<QLabel*>()) {
        // Only wrapped text needs more height as it gets narrower. A label lower than
        // heightForWidth() at its actual width would cut off lines.
        if (!label->isVisible() || !label->wordWrap())
            continue;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
    const QRect frame = popover->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << "on screen: " << frame.y() << "+" << frame.height() << " in " << area.height();
    // Mapped to global coordinates, because the pop-up's frame geometry is given in those too.
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_FALSE(frame.intersects(anchor)) << "the button stays visible";
    popover->grab().save(uitest::grabFolder() + QStringLiteral("/integrity-popover-") + QString::fromLatin1(row.name)
                         + QStringLiteral(".png"));
    popover->close();
    uitest::settle();
}

// Covers both pop-ups with and without the low position. The row names become part of the test
// names and of the saved picture's file name, so they have to be unique and limited to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(IntegrityViews, IntegrityPopoverTest,
                         ::testing::Values(PopoverRow{"receipt", true, false}, PopoverRow{"receipt_near_bottom", true, true},
                                           PopoverRow{"check_up", false, false},
                                           PopoverRow{"check_up_near_bottom", false, true}),
                         [](const ::testing::TestParamInfo<PopoverRow>& info) { return std::string(info.param.name); });

}  // namespace
