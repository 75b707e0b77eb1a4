/*
 * Tests the smaller parts of the settings window one at a time: what a model row offers, what the
 * account button shows, how vendor logos are coloured, how sheets report failures and how the
 * window handles a search without a match. Tests that need connections build a
 * settingstest::Models, add a connection to it and hand its stores to the widget. Results are read
 * from the widgets' accessors, mostly right after the call; the model listing crosses a local
 * server, so that test runs events until the status changes.
 */
#include "SettingsTestSupport.h"

#include "provider/ConnectionError.h"
#include "support/FakeModelServer.h"
#include "ui/navigation/ModelVendorLogo.h"
#include "ui/settings/AccountRailTrigger.h"
#include "ui/settings/CredentialDrawer.h"
#include "ui/settings/CredentialEdits.h"
#include "ui/settings/IslandModelRow.h"
#include "ui/settings/ModelSheets.h"
#include "ui/settings/RelayQuotaMonitor.h"
#include "ui/settings/SettingsCenterView.h"
#include "../UiTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct RowCase {
    const char* name;
    bool enabled;
    bool current;
    bool editable;
    // The expected result, while the three fields above it set up the row.
    bool offersUse;
    friend void PrintTo(const RowCase& row, std::ostream* out) { *out << row.name; }
};

class ModelRowActions : public testing::TestWithParam<RowCase> {};

TEST_P(ModelRowActions, OfferWhatTheStateAllows)
{
    const RowCase& row = GetParam();
    ModelChoice choice;
    choice.connection.name = QStringLiteral("Relay");
    choice.model = QStringLiteral("gpt-4o-2024-08-06");
    // A model without a settings entry counts as enabled, so only the disabled row needs one.
    if (!row.enabled)
        choice.connection.modelSettings = QMap<QString, ConnectionModelSettings>{{choice.model, {{}, {}, false}}};
    // An empty function stands for a row that cannot be edited, and the widget then has no edit
    // button.
    std::function<void()> edit;
    if (row.editable)
        edit = [] {};
    IslandModelRow widget(choice, row.current, [] {}, edit, [] {}, SkinPalette::classic());
    EXPECT_EQ(widget.useButton() != nullptr, row.offersUse);
    EXPECT_EQ(widget.editButton() != nullptr, row.editable);
    EXPECT_EQ(widget.enableSwitch()->accessibleName(), QStringLiteral("启用 gpt-4o-2024-08-06"));
    // The switch tells its state through the accessible description, and its name stays the same
    // whether it is on or off.
    EXPECT_EQ(widget.enableSwitch()->accessibleDescription(), row.enabled ? QStringLiteral("开") : QStringLiteral("关"));
}

// Use is offered only on the row that is enabled and not current. The current row is enabled too,
// so there it is being current that removes the button.
INSTANTIATE_TEST_SUITE_P(Rows, ModelRowActions,
                         testing::Values(RowCase{"CurrentNeverOffersUse", true, true, true, false},
                                         RowCase{"DisabledOnlyEdits", false, false, true, false},
                                         RowCase{"EnabledChatRow", true, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IslandModelRow, SubtitleLeavesOutEmptyParts)
{
    ModelChoice choice;
    choice.model = QStringLiteral("m");
    // With no connection name and no note, the model stands alone, without a leading or trailing
    // separator.
    EXPECT_EQ(IslandModelRow::subtitle(choice), QStringLiteral("m"));
    choice.connection.name = QStringLiteral("Relay");
    choice.connection.modelSettings = QMap<QString, ConnectionModelSettings>{{QStringLiteral("m"), {{}, QStringLiteral("便宜"), true}}};
    EXPECT_EQ(IslandModelRow::subtitle(choice), QStringLiteral("Relay · m · 便宜"));
}

TEST(AccountRailTrigger, PromptsWithoutAChoiceAndHidesStaleBalances)
{
    settingstest::Models models;
    RelayQuotaMonitor monitor;
    AccountRailTrigger trigger(models.selection, monitor, true);
    // This reading arrives while no model is chosen and belongs to an empty connection. It stays
    // in the monitor, so the checks further down also show that it is not taken for Relay's
    // balance.
    monitor.setReading(RelayQuotaMonitor::Reading{APIConnection{}, QStringLiteral("$1.00")});
    EXPECT_EQ(trigger.title(), QStringLiteral("配置模型"));
    EXPECT_EQ(trigger.subtitle(), QStringLiteral("点击配置模型与接口"));
    EXPECT_TRUE(trigger.balance().isEmpty());
    EXPECT_EQ(trigger.objectName(), QStringLiteral("RailAccountQuota"));

    const APIConnection relay = models.add(QStringLiteral("Relay"), QStringLiteral("https://relay.example/v1"), {QStringLiteral("m")}, {}, true);
    // The choice is refreshed by hand after the save; with one model stored, that model becomes
    // the title.
    models.selection.refreshChoice();
    EXPECT_EQ(trigger.title(), QStringLiteral("m"));
    EXPECT_TRUE(trigger.balance().isEmpty());  // not arrived yet
    // The reading carries the chosen connection itself, which is what lets the trigger show the
    // amount.
    monitor.setReading(RelayQuotaMonitor::Reading{models.selection.choice()->connection, QStringLiteral("$2.00")});
    EXPECT_EQ(trigger.balance(), QStringLiteral("$2.00"));
    // The same choice and reading with the last argument false: the collapsed button leaves the
    // balance out.
    AccountRailTrigger collapsed(models.selection, monitor, false);
    EXPECT_TRUE(collapsed.balance().isEmpty());
    (void)relay;
}

TEST(ModelVendorLogo, EveryNamedVendorHasItsBundledLogo)
{
    for (ModelVendor vendor : modelvendor::allCases())
        EXPECT_EQ(modelvendorlogo::hasImage(vendor), vendor != ModelVendor::generic) << modelvendor::rawValue(vendor).toStdString();
    // A template logo takes the skin's text colour.
    SkinPalette ink = SkinPalette::classic();
    // Red 200 here and blue 200 below lie far enough apart for the limits of 150 and 50 to tell
    // the two inks from each other.
    ink.text = QColor(200, 0, 0);
    ModelChoice openAI;
    openAI.model = QStringLiteral("gpt-4o");
    // Looks only at pixels with alpha above 200, since faint edge pixels say little about the ink.
    // One passing pixel is enough, and a picture without such pixels gives false.
    auto inked = [&](const SkinPalette& palette, auto test) {
        const QImage tinted = modelvendorlogo::pixmap(openAI, 16, palette, 1.0).toImage();
        bool seen = false;
        for (int y = 0; y < tinted.height(); ++y)
            for (int x = 0; x < tinted.width(); ++x)
                if (tinted.pixelColor(x, y).alpha() > 200)
                    seen = seen || test(tinted.pixelColor(x, y));
        return seen;
    };
    EXPECT_TRUE(inked(ink, [](const QColor& c) { return c.red() > 150; }));
    // Drawn again in another skin's colour, not the first one kept.
    SkinPalette blue = ink;
    blue.text = QColor(0, 0, 200);
    EXPECT_TRUE(inked(blue, [](const QColor& c) { return c.blue() > 150 && c.red() < 50; }));
    EXPECT_FALSE(inked(blue, [](const QColor& c) { return c.red() > 150; }));
}

TEST(ModelSyncPanel, ShowsTheListingError)
{
    FakeModelServer server;
    server.route("/v1/models", FakeResponse::json(QJsonObject{{"error", "no"}}, 401));
    settingstest::Models models;
    const APIConnection relay = models.add(QStringLiteral("Relay"), server.baseUrl() + QStringLiteral("/v1"), {}, QStringLiteral("sk"));
    ModelSyncPanel panel(relay, models.connections, [](const APIConnection&) {}, SkinPalette::classic());
    // The status already reads as fetching before fetch() is called, so the wait below ends on the
    // first change away from it.
    EXPECT_EQ(panel.status(), QStringLiteral("正在拉取…"));
    panel.fetch();
    ASSERT_TRUE(settingstest::spinUntil([&] { return panel.status() != QStringLiteral("正在拉取…"); }));
    // The message follows from the HTTP status 401; the body's own error text does not appear in
    // it.
    EXPECT_EQ(panel.status(), ConnectionError::rejected(401).message());
    EXPECT_TRUE(panel.models().isEmpty());
}

// A save or a removal that throws something other than a std::exception still
// ends as a message in the sheet, not as an escaped exception.
TEST(SettingsSheets, AFailureOfAnyKindIsShown)
{
    settingstest::Models models;
    const APIConnection relay = models.add(QStringLiteral("Relay"), QStringLiteral("https://relay.example/v1"), {}, QStringLiteral("sk"));
    // An int is thrown because a handler for std::exception alone would let it through. Nothing is
    // ticked, yet addSelected() still reaches the callback.
    ModelSyncPanel panel(relay, models.connections, [](const APIConnection&) { throw 42; }, SkinPalette::classic());
    panel.addSelected();
    EXPECT_EQ(panel.status(), QStringLiteral("未知错误。"));

    CredentialEdits edits(ConnectionDraft{}, false);
    CredentialDrawer::Actions actions;
    // The lambda has no co_await or co_return, so it is an ordinary function: 42 is thrown by the
    // call itself, before a task exists. The status can therefore be read without running events.
    actions.remove = []() -> QCoro::Task<> { throw 42; };
    CredentialDrawer drawer(relay, false, models.connections, edits, actions, {}, SkinPalette::classic());
    drawer.deleteConnection();
    EXPECT_EQ(drawer.status(), QStringLiteral("未知错误。"));
}

TEST(SettingsCenterView, NoMatchShowsTheSearchHeadingAndEscapeCloses)
{
    SettingsCenterView view(SettingsCenterView::Services{}, SettingsCenterState::opened(SettingsPage::connections));
    // Stays empty until the view sends its first change, so the assertion below has to come before
    // the fields are read.
    std::optional<SettingsCenterState> last;
    QObject::connect(&view, &SettingsCenterView::stateChanged, [&](const SettingsCenterState& state) { last = state; });
    view.show();
    QTest::keyClicks(view.searchField(), QStringLiteral("zzz"));
    EXPECT_TRUE(view.listedPages().isEmpty());
    // A query without a match changes the heading and empties the list but leaves the page as it
    // was.
    EXPECT_EQ(view.state().page, SettingsPage::connections);
    EXPECT_EQ(view.heading(), QStringLiteral("搜索设置"));
    // The key goes to the view and not to the search field. Closing clears isPresented and keeps
    // the query.
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->isPresented);
    EXPECT_EQ(last->query, QStringLiteral("zzz"));
}

}  // namespace
