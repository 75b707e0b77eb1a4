/*
 * Runs a whole app against a local fake gateway and a hand-moved clock to check when the account
 * button's balance is fetched, shown and dropped. The server's request log gives the number of
 * usage calls and the visible buttons give the text, so the phases can check both. The phases
 * build on each other: the count runs on from 0 to 4, and each new answer is routed before the
 * clock or window event that should fetch it.
 */
#include "base/Async.h"
#include "../UiTestSupport.h"

#include "support/AppHome.h"

#include "base/Clock.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "ui/app/TamselApp.h"
#include "ui/settings/AccountRailTrigger.h"
#include "ui/settings/CredentialDrawer.h"
#include "ui/settings/ModelsIslandView.h"
#include "ui/settings/SettingsCenterView.h"
#include "ui/settings/SettingsPage.h"
#include "ui/window/SettingsSheet.h"

#include <QAction>
#include <QJsonObject>
#include <QMainWindow>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The count covers the server's whole log, so the expected numbers are running totals, not calls
// per phase.
int usageRequests(const FakeModelServer& server)
{
    int count = 0;
    for (const RecordedRequest& request : server.requests())
        if (request.path == "/v1/usage")
            ++count;
    return count;
}

// The balance the main window's account buttons show, empty when none.
QString shownBalance(const TamselApp& app)
{
    // isVisible is true only when the button's ancestors are shown too, so a balance kept by a
    // button in a hidden window reads as empty here.
    for (const AccountRailTrigger* button : app.view()->findChildren<AccountRailTrigger*>())
        if (button->isVisible() && !button->balance().isEmpty())
            return button->balance();
    return QString();
}

}  // namespace

// "查询密钥额度 GET /usage" turned on in the connection's drawer: the
// gateway is asked at once and every 90 s while the window is shown, and
// the account button shows the balance; a failed answer hides it.
TEST(AccountQuota, TurningTheOptionOnShowsTheRelayBalanceOnTheAccountButton)
{
    // The clock, server and keychain are declared before the app's home and so are destroyed after
    // it.
    ManualClock clock;
    FakeModelServer server;
    server.route("/v1/usage", FakeResponse::json(QJsonObject{{"remaining", 12.3456}, {"unit", "USD"}}));
    InMemoryKeychain keychain;
    AppHome started;
    TamselApp& app = started.start(&keychain);
    app.window()->resize(1100, 760);
    APIConnection relay;
    relay.id = QUuid::createUuid();
    relay.name = QStringLiteral("Relay");
    relay.baseURL = server.baseUrl() + QStringLiteral("/v1");
    relay.models = {QStringLiteral("relay-chat")};
    async::runBlocking(app.workspace().connections().save(relay, QStringLiteral("sk-relay")));
    app.workspace().models().use(ModelChoice{relay, QStringLiteral("relay-chat")});
    uitest::settle();
    ASSERT_FALSE(app.view()->findChildren<AccountRailTrigger*>().isEmpty());
    // A full period passes with the option off, so the first request counted later can be put down
    // to the option.
    clock.advance(90'000);
    uitest::settle();
    EXPECT_EQ(usageRequests(server), 0) << "the option is off";

    // The drawer's option, then 保存 and the settings closed.
    SettingsSheet& sheet = app.settingsSheet();
    sheet.open(SettingsPage::connections);
    uitest::settle();
    ModelsIslandView* island = sheet.view()->modelsIsland();
    ASSERT_TRUE(island);
    island->open(app.workspace().connections().items().first());
    uitest::settle();
    CredentialDrawer* drawer = island->drawer();
    ASSERT_TRUE(drawer);
    QAction* quota = nullptr;
    for (QAction* action : drawer->findChildren<QAction*>())
        if (action->text() == QStringLiteral("查询密钥额度 GET /usage"))
            quota = action;
    ASSERT_TRUE(quota);
    quota->trigger();
    drawer->saveButton()->click();
    sheet.close();
    ASSERT_TRUE(app.workspace().connections().items().first().reportsKeyQuota.value_or(false));

    // The clock has not moved since the save, so this request comes from the option itself and not
    // from the period. 12.3456 is shown with two decimals, as $12.35.
    ASSERT_TRUE(pumpUntil([&] { return shownBalance(app) == QStringLiteral("$12.35"); })) << shownBalance(app).toStdString();
    EXPECT_EQ(usageRequests(server), 1);
    EXPECT_EQ(server.requests().last().header("authorization"), QByteArray("Bearer sk-relay"));

    // Every 90 s while shown.
    server.route("/v1/usage", FakeResponse::json(QJsonObject{{"balance", "7"}}));
    // 89,999 ms must bring no second request, and the 1 ms after it must. settle() gives a request
    // sent too early the chance to show up.
    clock.advance(90'000 - 1);
    uitest::settle();
    EXPECT_EQ(usageRequests(server), 1);
    clock.advance(1);
    // This answer has its amount as a string under another key and names no unit.
    ASSERT_TRUE(pumpUntil([&] { return shownBalance(app) == QStringLiteral("7.00 单位"); }));
    EXPECT_EQ(usageRequests(server), 2);

    // A gateway without the endpoint: the balance goes.
    server.route("/v1/usage", FakeResponse::json(QJsonObject{}, 404));
    clock.advance(90'000);
    // The request's arrival and the button's change are separate events, so the wait is for both.
    ASSERT_TRUE(pumpUntil([&] { return usageRequests(server) == 3 && shownBalance(app).isEmpty(); }));

    // Hidden, the window asks nothing; shown again, it asks at once.
    app.window()->hide();
    uitest::settle();
    clock.advance(3 * 90'000);
    uitest::settle();
    EXPECT_EQ(usageRequests(server), 3);
    server.route("/v1/usage", FakeResponse::json(QJsonObject{{"remaining", 3}, {"unit", "USD"}}));
    // The clock stands still from here on, so the fourth request can only come from showing the
    // window.
    app.window()->show();
    ASSERT_TRUE(pumpUntil([&] { return shownBalance(app) == QStringLiteral("$3.00"); }));
    EXPECT_EQ(usageRequests(server), 4);
}
