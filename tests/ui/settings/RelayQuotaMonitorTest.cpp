/*
 * Checks that the quota shown for the chosen connection is fetched, refreshed and withdrawn at the
 * right moments. AccountQuotaUpdates polls the gateway of the current choice and writes each
 * result into RelayQuotaMonitor, which hands out the amount only for the exact connection it was
 * read for. Time comes from a ManualClock, so a poll falls due only when a test advances it, while
 * replies and key reads still need the event loop to spin.
 */
#include "base/Async.h"
#include "SettingsTestSupport.h"

#include "base/Clock.h"
#include "support/FakeModelServer.h"
#include "ui/settings/AccountQuotaUpdates.h"
#include "ui/settings/RelayQuotaMonitor.h"

#include <gtest/gtest.h>

namespace {

using settingstest::spinUntil;

TEST(RelayQuotaMonitor, AmountOnlyForTheSameRecordWithTheFlag)
{
    RelayQuotaMonitor monitor;
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.reportsKeyQuota = true;
    EXPECT_FALSE(monitor.amount(connection));
    monitor.setReading(RelayQuotaMonitor::Reading{connection, QStringLiteral("$1.00")});
    EXPECT_EQ(monitor.amount(connection), std::optional<QString>(QStringLiteral("$1.00")));
    // Same id, different name: the whole record is compared, so an edited connection does not show
    // an amount read under its earlier form.
    APIConnection renamed = connection;
    renamed.name = QStringLiteral("x");
    EXPECT_FALSE(monitor.amount(renamed));
    APIConnection off = connection;
    off.reportsKeyQuota.reset();
    EXPECT_FALSE(monitor.amount(off));
    EXPECT_FALSE(monitor.amount(std::nullopt));
}

TEST(AccountQuotaUpdates, PollsEveryNinetySecondsAndHidesFailures)
{
    // Set up before the updates object so that its poll timer runs on this clock.
    ManualClock clock;
    FakeModelServer server;
    settingstest::Models models;
    server.route("/v1/usage", FakeResponse::json(QJsonObject{{"remaining", 12.3456}, {"unit", "USD"}}));
    const APIConnection relay =
        models.add(QStringLiteral("Relay"), server.baseUrl() + QStringLiteral("/v1"), {QStringLiteral("m")}, QStringLiteral("sk-r"), true);
    models.selection.refreshChoice();
    RelayQuotaMonitor monitor;
    AccountQuotaUpdates updates(models.connections, models.selection, monitor);
    // Showing starts the first poll at once, without any advance of the clock.
    updates.setShown(true);
    ASSERT_TRUE(spinUntil([&] { return monitor.reading().has_value(); }));
    EXPECT_EQ(monitor.amount(models.selection.choice()->connection), std::optional<QString>(QStringLiteral("$12.35")));
    EXPECT_EQ(server.requests().first().header("authorization"), QByteArray("Bearer sk-r"));

    // The reply is swapped before the clock moves, so the next poll is the one that fails.
    server.route("/v1/usage", FakeResponse::json(QJsonObject{}, 404));
    // One millisecond short of the interval nothing may be sent; the single millisecond added
    // below makes the second request due.
    clock.advance(AccountQuotaUpdates::intervalMs - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), 1);
    clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return !monitor.reading().has_value(); }));
    EXPECT_EQ(server.requests().size(), 2);

    // A reading that comes back after the 404 shows that a failure hides the amount but does not
    // end the polling.
    server.route("/v1/usage", FakeResponse::json(QJsonObject{{"balance", "7"}}));
    clock.advance(AccountQuotaUpdates::intervalMs);
    ASSERT_TRUE(spinUntil([&] { return monitor.reading().has_value(); }));
    EXPECT_EQ(monitor.reading()->amount, QStringLiteral("7.00 单位"));

    // Renaming the chosen connection clears the reading and asks again at once.
    APIConnection renamed = models.connections.items().first();
    renamed.name = QStringLiteral("Relay 2");
    async::runBlocking(models.connections.save(renamed, std::nullopt));
    models.selection.refreshChoice();
    // The old reading is gone as soon as the choice is refreshed, before any event is processed,
    // so the amount of the earlier record is not left standing while the new request runs.
    EXPECT_FALSE(monitor.reading().has_value());
    ASSERT_TRUE(spinUntil([&] { return monitor.reading().has_value(); }));
    EXPECT_EQ(monitor.reading()->connection.name, QStringLiteral("Relay 2"));
    // The four requests are the first poll, the 404, the balance and the one after renaming; the
    // clock was not advanced for the last.
    EXPECT_EQ(server.requests().size(), 4);
    (void)relay;
}

// A keychain whose reads throw something that is no std::exception until told otherwise.
class StrangeKeychain : public InMemoryKeychain {
public:
    // Turned off while a connection is set up, and on again to make the poll's key read fail.
    bool strange = true;
    std::optional<QByteArray> read(const QString& service, const QString& account) override
    {
        if (strange)
            throw 7;
        return InMemoryKeychain::read(service, account);
    }
};

TEST(AccountQuotaUpdates, AKeyReadThrowingAnythingHidesTheReadingAndPollingGoesOn)
{
    ManualClock clock;
    FakeModelServer server;
    server.route("/v1/usage", FakeResponse::json(QJsonObject{{"remaining", 5}, {"unit", "USD"}}));
    TempHome home;
    StrangeKeychain keychain;
    keychain.strange = false;
    Connections connections(home.defaults(), keychain);
    ModelSelection selection(connections, home.defaults());
    APIConnection relay;
    relay.id = QUuid::createUuid();
    relay.name = QStringLiteral("Relay");
    relay.baseURL = server.baseUrl() + QStringLiteral("/v1");
    relay.models = QStringList{QStringLiteral("m")};
    relay.reportsKeyQuota = true;
    async::runBlocking(connections.save(relay, QStringLiteral("sk-r")));
    selection.refreshChoice();
    keychain.strange = true;

    RelayQuotaMonitor monitor;
    // An earlier reading for the same connection, planted to see that it is withdrawn when polling
    // starts.
    monitor.setReading(RelayQuotaMonitor::Reading{relay, QStringLiteral("old")});
    AccountQuotaUpdates updates(connections, selection, monitor);
    updates.setShown(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(monitor.reading().has_value());
    // The key is read on the keychain's thread; the poll sleeps once the read failed.
    ASSERT_TRUE(spinUntil([&] { return clock.pendingTimers() > 0; }));
    EXPECT_FALSE(monitor.reading().has_value());
    // A failed key read ends the attempt before anything is sent; it does not fall back to a
    // request without a key.
    EXPECT_TRUE(server.requests().isEmpty());

    keychain.strange = false;
    // Advancing is useful only now that the sleep timer is pending: time that passed before it was
    // set would not count towards its interval.
    clock.advance(AccountQuotaUpdates::intervalMs);
    ASSERT_TRUE(spinUntil([&] { return monitor.reading().has_value(); }));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(AccountQuotaUpdates, NoFlagNoRequest)
{
    ManualClock clock;
    FakeModelServer server;
    settingstest::Models models;
    models.add(QStringLiteral("Plain"), server.baseUrl(), {QStringLiteral("m")}, QStringLiteral("sk"), false);
    models.selection.refreshChoice();
    RelayQuotaMonitor monitor;
    // A leftover reading must be cleared even though this connection, added with the quota flag
    // off, gives nothing to fetch.
    monitor.setReading(RelayQuotaMonitor::Reading{APIConnection{}, QStringLiteral("old")});
    AccountQuotaUpdates updates(models.connections, models.selection, monitor);
    updates.setShown(true);
    QCoreApplication::processEvents();
    // Two full intervals pass, so a poll that was merely delayed would show up as a request too.
    clock.advance(AccountQuotaUpdates::intervalMs * 2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(monitor.reading().has_value());
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
