/*
 * Checks how a run's integrity receipt reaches the window header and the notes of a finished run.
 * The fixture writes a history with two runs, opens a workspace on it and shows the desktop view.
 * The header test then edits the history, refreshes the view, lets events settle and looks the
 * badge up again, because the button may have been replaced or removed. The trace test needs no
 * window: it hands a run straight to the summary and reads the first note.
 */
#include "../UiTestSupport.h"

#include "provider/Connections.h"
#include "store/RunStatus.h"
#include "ui/integrity/IntegrityReceiptPanel.h"
#include "ui/integrity/IntegrityShieldButton.h"
#include "ui/kit/ModuleRegistry.h"
#include "ui/app/TamselApp.h"
#include "ui/window/WorkspaceHeader.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using Receipt = ExecutionIntegrityReceipt;

// The requested model is fixed at acme-7, so the returned one decides the status: acme-7 agrees,
// another name counts as altered, and no value leaves the request only partly checkable.
Receipt::Request request(const QUuid& connection, std::optional<QString> returned)
{
    Receipt::Request r;
    r.engineKind = Receipt::EngineKind::customGateway(QStringLiteral("relay.example"));
    r.connectionID = connection;
    r.endpoint = QStringLiteral("relay.example");
    r.requestedModel = QStringLiteral("acme-7");
    r.returnedModel = std::move(returned);
    r.requestedEffort = QStringLiteral("自动");
    return r;
}

class IntegrityHeader : public ::testing::Test {
protected:
    // Declaration order matters: the view refers to the workspace and the settings and is declared
    // after them, so it is destroyed first. chat likewise precedes the two runs that take its id.
    uitest::WorkspaceHome home;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<DesktopView> view;
    Conversation chat = uitest::conversation(QStringLiteral("核对中转"), {uitest::message(true, QStringLiteral("你好"))});
    QUuid connection = QUuid::createUuid();
    ::Run older = ::Run::make(chat.id, QStringLiteral("旧"), runstatus::completed);
    ::Run latest = ::Run::make(chat.id, QStringLiteral("新"), runstatus::completed);

    void SetUp() override
    {
        TamselApp::applyAppFont();
        // The first request agrees and the additional one does not, so the badge has to report the
        // worse of the two.
        latest.extras().integrity = Receipt{request(connection, QStringLiteral("acme-7")), {request(connection, QStringLiteral("acme-9"))}};
        older.extras().integrity = Receipt{request(connection, std::nullopt), {}};
        History history = History::fallback();
        history.conversations = {chat};
        // Runs are listed newest first, so a later run has to be prepended to count as the latest.
        history.runs = {latest, older};
        history.selected = chat.id;
        home.writeHistory(history);
        workspace = home.open();
        settings = std::make_unique<InterfaceSettings>(home.home.defaults());
        view = std::make_unique<DesktopView>(*workspace, *settings);
        view->resize(1220, 800);
        view->show();
        uitest::settle();
        view->refreshNow();
    }

    void TearDown() override
    {
        // The view goes while workspace and settings still exist, and settling lets its pending
        // events run before they do.
        view.reset();
        uitest::settle();
    }

    // Looks the button up on each call, since a refresh can replace it or leave none. The view
    // must contain a WorkspaceHeader.
    IntegrityShieldButton* shield() const { return view->findChild<WorkspaceHeader*>()->shield(); }
};

TEST_F(IntegrityHeader, ShowsTheLatestRunsShieldAndANewRunGetsAClosedOne)
{
    ASSERT_TRUE(shield());
    EXPECT_EQ(shield()->text(), QStringLiteral("参数异动"));
    EXPECT_TRUE(shield()->isVisible());
    QTest::mouseClick(shield(), Qt::LeftButton);
    uitest::settle();
    ASSERT_TRUE(shield()->showing());
    uitest::settle();
    shield()->panel()->window()->grab().save(uitest::grabFolder() + QStringLiteral("/integrity-panel.png"));
    view->grab().save(uitest::grabFolder() + QStringLiteral("/integrity-header.png"));

    // The same run growing keeps its badge and open panel.
    QPointer<IntegrityShieldButton> same = shield();
    // Adds a second additional request to the receipt of the run already shown. The QPointer taken
    // before it tells an updated button from a replaced one, as it turns null once its object is
    // destroyed.
    workspace->modifyHistory([&](History& history) {
        history.run(latest.id)->extras().integrity->additional.append(request(connection, std::nullopt));
    });
    view->refreshNow();
    uitest::settle();
    EXPECT_EQ(shield(), same.data());
    EXPECT_TRUE(shield()->showing());
    EXPECT_EQ(shield()->receipt().additional.size(), 2);

    // A newer run of the conversation: a fresh badge, closed.
    ::Run newer = ::Run::make(chat.id, QStringLiteral("更新"), runstatus::completed);
    newer.extras().integrity = Receipt{request(connection, std::nullopt), {}};
    workspace->modifyHistory([&](History& history) { history.runs.prepend(newer); });
    view->refreshNow();
    uitest::settle();
    ASSERT_TRUE(shield());
    // The old button was really destroyed, not just hidden, and its open panel did not carry over
    // to the new run.
    EXPECT_TRUE(same.isNull());
    EXPECT_FALSE(shield()->showing());
    EXPECT_EQ(shield()->text(), QStringLiteral("部分可核查"));

    // A newest run without a receipt shows no badge.
    workspace->modifyHistory([&](History& history) { history.runs.prepend(::Run::make(chat.id, "无", runstatus::completed)); });
    view->refreshNow();
    uitest::settle();
    // The runs below still have receipts, so the header does not fall back to an older one.
    EXPECT_FALSE(shield());
}

}  // namespace

#include "ui/live/CompletedTraceSummary.h"

namespace {

// The first request matches (acme-7 asked and returned), while the second asked for acme-9-pro and
// got acme-9. The note therefore names acme-9-pro. Once the receipt is gone, the first note is no
// longer about the requested model.
TEST(IntegrityTraceNotes, AStepLessRunNamesTheModelOfItsWorstRequest)
{
    const QUuid connection = QUuid::createUuid();
    ::Run run = ::Run::make(QUuid::createUuid(), QStringLiteral("答复"), runstatus::completed);
    Receipt::Request second = request(connection, QStringLiteral("acme-9"));
    second.requestedModel = QStringLiteral("acme-9-pro");
    run.extras().integrity = Receipt{request(connection, QStringLiteral("acme-7")), {second}};
    EXPECT_EQ(CompletedTraceSummary::fallbackNotes(run).first(), QStringLiteral("请求模型 · acme-9-pro"));
    run.extras().integrity.reset();
    EXPECT_FALSE(CompletedTraceSummary::fallbackNotes(run).first().startsWith(QStringLiteral("请求模型")));
}

}  // namespace
