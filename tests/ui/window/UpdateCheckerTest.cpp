/*
 * Follows an app update from version text to alert: parsing and ordering versions, tidying release
 * notes, deciding whether a release is announced, holding a notice back, repeating the check,
 * answering the alert and fetching the feed. AppUpdates gets a release from a fetch function and
 * passes a Notice to a presenter; tests replace either one, so the decisions can be checked
 * without network or window. The last announced version and its time are kept in the user defaults
 * and silence automatic checks for 24 hours. Only the feed test uses a local HTTP server, and only
 * the alert test opens a window.
 */
#include "base/Async.h"
#include "base/Clock.h"
#include "platform/UserDefaults.h"
#include "store/AppUpdates.h"
#include "support/FakeModelServer.h"
#include "ui/window/UpdateAlerts.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// Records the addresses the desktop would open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Has to be a slot, because QDesktopServices calls its handler by method name through the
    // meta-object system.
    void open(const QUrl& url) { urls.append(url); }
};

namespace {

struct VersionRow {
    const char* text;
    bool valid;
};

TEST(AppVersion, AcceptsOnlyTheCanonicalThreeNumbers)
{
    // Each refused row breaks one rule: the count of parts, an empty part, a leading zero, a sign,
    // a prefix or outer spaces. The 20-digit number exceeds even an unsigned 64-bit integer, so
    // overflow has to be refused rather than wrapped.
    const VersionRow rows[] = {{"1.2.3", true},   {"0.0.0", true},   {"1.2", false},    {"1.2.3.4", false},
                               {"1..3", false},   {"1.02.3", false}, {"+1.2.3", false}, {"-1.2.3", false},
                               {"v1.2.3", false}, {" 1.2.3", false}, {"1.2.3 ", false}, {"1.-0.3", false},
                               {"", false},       {"99999999999999999999.0.0", false}};
    for (const VersionRow& row : rows)
        EXPECT_EQ(AppVersion::parse(QString::fromUtf8(row.text)).has_value(), row.valid) << row.text;

    // Dereferences without a check, so it may be given valid versions only.
    auto v = [](const char* text) { return *AppVersion::parse(QString::fromLatin1(text)); };
    // Parts compare as numbers: as text "1.10.0" would sort before "1.9.9". An equal version is
    // not older.
    EXPECT_TRUE(v("1.9.9").isOlderThan(v("1.10.0")));
    EXPECT_TRUE(v("1.99.99").isOlderThan(v("2.0.0")));
    EXPECT_FALSE(v("1.2.3").isOlderThan(v("1.2.3")));
}

TEST(AppRelease, NotesBecomeOneLineOfAtMostThreeHundredCharacters)
{
    // Runs of spaces, tabs and line breaks, CRLF included, shrink to one space, and the ends are
    // trimmed.
    EXPECT_EQ(AppRelease::normalizedNotes(QStringLiteral("  修复\n\n\t问题   与\r\n改进 ")), QStringLiteral("修复 问题 与 改进"));
    EXPECT_EQ(AppRelease::normalizedNotes(QString(400, QLatin1Char('a'))).size(), 300);
    // Notes are optional, the version is not: a number, a missing or two-part version, an array
    // and text that is no JSON all throw.
    const AppRelease release = AppRelease::fromFeed(R"({"version":"1.4.0"})");
    EXPECT_EQ(release.version.text, QStringLiteral("1.4.0"));
    EXPECT_TRUE(release.notes.isEmpty());
    for (const char* body : {R"({"version":1})", R"({"notes":"x"})", R"({"version":"1.4"})", "[]", "not json"})
        EXPECT_THROW(AppRelease::fromFeed(body), std::runtime_error) << body;
}

class AppUpdatesTest : public ::testing::Test {
protected:
    // The version must be valid, as the parse result is dereferenced unchecked.
    AppRelease release(const char* version, const char* notes = "")
    {
        return AppRelease{*AppVersion::parse(QString::fromLatin1(version)), QString::fromUtf8(notes)};
    }
    MemoryUserDefaults defaults;
    // Starts at a fixed UTC time, so no daylight saving change can disturb the 24-hour sums. The
    // clock is not passed to AppUpdates, yet advancing it is what drives the check loop in the
    // loop test.
    ManualClock clock{QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC)};
};

TEST_F(AppUpdatesTest, TheAutomaticCheckAnnouncesAVersionOncePerDay)
{
    AppUpdates updates(QStringLiteral("1.2.3"), defaults, {});
    const QDateTime now = clock.now();
    using Kind = AppUpdates::Notice::Kind;
    // notice() only decides; markPresented() is what records an announcement. The calls below can
    // therefore probe several times against one recorded moment.
    EXPECT_EQ(updates.notice(release("1.3.0"), false, now)->kind, Kind::available) << "never announced";
    updates.markPresented(release("1.3.0"), now);
    // The silence includes its start and excludes its end: 3600 seconds after the announcement
    // nothing is shown, at exactly 86400 seconds it is shown again.
    EXPECT_FALSE(updates.notice(release("1.3.0"), false, now.addSecs(3600))) << "within 24 hours";
    EXPECT_EQ(updates.notice(release("1.3.0"), false, now.addSecs(86400))->kind, Kind::available) << "24 hours on";
    // A clock set back puts the announcement in the future. That must not count as recent, or the
    // silence could last far longer than a day.
    EXPECT_EQ(updates.notice(release("1.3.0"), false, now.addSecs(-60))->kind, Kind::available)
        << "an announcement in the future";
    EXPECT_EQ(updates.notice(release("1.3.1"), false, now.addSecs(60))->kind, Kind::available)
        << "a newer version than the announced one";
    // The stored version still matches here, so only the unreadable time can lift the silence.
    defaults.setValue(AppUpdates::lastPromptKey, QStringLiteral("yesterday"));
    EXPECT_EQ(updates.notice(release("1.3.0"), false, now)->kind, Kind::available) << "a stored time that is no date";

    // Announced at .700 of a second: the time between counts to the millisecond.
    const QDateTime announced = now.addMSecs(700);
    updates.markPresented(release("1.3.0"), announced);
    // From .700 back to .200 is minus 500 milliseconds. Cut to whole seconds that would be 0, look
    // like a fresh announcement and wrongly keep quiet.
    const auto ahead = updates.notice(release("1.3.0"), false, now.addMSecs(200));
    ASSERT_TRUE(ahead) << "an announcement half a second in the future";
    EXPECT_EQ(ahead->kind, Kind::available);
    // 86399.5 seconds have passed; rounding up to 86400 would announce too early.
    EXPECT_FALSE(updates.notice(release("1.3.0"), false, announced.addMSecs(86400LL * 1000 - 500)))
        << "half a second short of 24 hours";
    EXPECT_TRUE(updates.notice(release("1.3.0"), false, announced.addMSecs(86400LL * 1000)));

    // With nothing newer, or with no release because the fetch failed, the automatic check stays
    // silent while the manual one reports the outcome.
    EXPECT_FALSE(updates.notice(release("1.2.3"), false, now));
    EXPECT_EQ(updates.notice(release("1.2.3"), true, now)->kind, Kind::current);
    EXPECT_EQ(updates.notice(std::nullopt, true, now)->kind, Kind::failed);
    EXPECT_FALSE(updates.notice(std::nullopt, false, now));
    // About a minute after the recorded announcement an automatic check would be silent, so this
    // shows that the manual check ignores the silence.
    EXPECT_EQ(updates.notice(release("1.3.0"), true, now.addSecs(60))->kind, Kind::available)
        << "a manual check always answers";

    const auto text = updates.alertText(*updates.notice(release("1.2.3"), true, now));
    EXPECT_EQ(text.message, QStringLiteral("暂无可用更新"));
    EXPECT_EQ(text.informative, QStringLiteral("当前版本为 Tamsel 1.2.3。"));
    // The notice is built by hand, as the text needs no earlier check. Notes come first, followed
    // by a blank line and the fixed hint.
    const auto available = updates.alertText({Kind::available, release("1.3.0", "更快")});
    EXPECT_EQ(available.message, QStringLiteral("Tamsel 1.3.0 已发布"));
    EXPECT_EQ(available.informative,
              QStringLiteral("更快\n\n可前往官网下载安装新版本。选择「稍后提醒」后，24 小时内不会再自动提示此版本。"));
    EXPECT_EQ(available.buttons, (QStringList{"前往下载页", "稍后提醒"}));
}

TEST_F(AppUpdatesTest, TheAnnouncementOutlivesARestart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("settings.conf"));
    const QDateTime now = clock.now();
    {
        FileUserDefaults stored(file);
        AppUpdates first(QStringLiteral("1.2.3"), stored, {});
        first.markPresented(release("1.3.0"), now);
    }
    FileUserDefaults stored(file);
    AppUpdates second(QStringLiteral("1.2.3"), stored, {});
    EXPECT_FALSE(second.notice(release("1.3.0"), false, now.addSecs(3600))) << "within 24 hours of the last run's alert";
    ASSERT_TRUE(second.notice(release("1.3.0"), false, now.addSecs(86400)));
}

TEST_F(AppUpdatesTest, ANoticeWaitsUntilTheAppCanShowItAndIsRecordedThen)
{
    AppUpdates updates(QStringLiteral("1.2.3"), defaults, {});
    bool ready = false;
    QList<AppUpdates::Notice> shown;
    // The presenter is a pair: the first function says whether an alert can be shown now, the
    // second shows it.
    updates.setPresenter({[&] { return ready; }, [&](const AppUpdates::Notice& n) { shown.append(n); }});
    updates.setFetch([this]() -> QCoro::Task<AppRelease> { co_return release("1.3.0"); });
    async::runBlocking(updates.check(false));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(updates.pending());
    // Recording earlier would start the 24-hour silence for an alert nobody has seen.
    EXPECT_FALSE(defaults.contains(AppUpdates::lastVersionKey)) << "recorded only when shown";
    // Changing the flag shows nothing by itself; presentWhenReady() has to be called to hand over
    // the waiting notice.
    ready = true;
    updates.presentWhenReady();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(defaults.string(AppUpdates::lastVersionKey), QStringLiteral("1.3.0"));
    EXPECT_FALSE(updates.pending());
    updates.presentWhenReady();
    EXPECT_EQ(shown.size(), 1) << "nothing pending, nothing shown";

    ready = false;
    // A higher version is needed, because 1.3.0 was just recorded and would be silenced.
    updates.setFetch([this]() -> QCoro::Task<AppRelease> { co_return release("1.4.0"); });
    async::runBlocking(updates.check(false));
    ASSERT_TRUE(updates.pending());
    updates.setFetch([]() -> QCoro::Task<AppRelease> {
        throw std::runtime_error("offline");
        // Never reached, but a co_return in the body makes the lambda a coroutine, so the
        // exception travels in the task instead of leaving the call itself.
        co_return AppRelease{};
    });
    async::runBlocking(updates.check(false));
    EXPECT_FALSE(updates.pending()) << "an automatic check that finds nothing replaces the waiting notice";
}

TEST_F(AppUpdatesTest, WithoutAValidVersionOnlyTheManualCheckAnswers)
{
    // Two parts are not a valid version, so there is nothing to compare a release with.
    AppUpdates updates(QStringLiteral("1.2"), defaults, {});
    int fetches = 0;
    QList<AppUpdates::Notice> shown;
    // The readiness function is left empty, and the notice of the manual check is still shown at
    // once.
    updates.setPresenter({{}, [&](const AppUpdates::Notice& n) { shown.append(n); }});
    updates.setFetch([&]() -> QCoro::Task<AppRelease> {
        ++fetches;
        co_return AppRelease{};
    });
    async::runBlocking(updates.check(false));
    EXPECT_TRUE(shown.isEmpty());
    async::runBlocking(updates.check(true));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().kind, AppUpdates::Notice::Kind::failed);
    EXPECT_EQ(fetches, 0) << "no request without a version";
}

TEST_F(AppUpdatesTest, TheLoopChecksAtOnceThenEverySixHoursAndStartsOnce)
{
    AppUpdates updates(QStringLiteral("1.2.3"), defaults, {});
    int fetches = 0;
    // Throws on purpose: the second fetch below proves that a failed check does not end the loop.
    updates.setFetch([&]() -> QCoro::Task<AppRelease> {
        ++fetches;
        throw std::runtime_error("offline");
        co_return AppRelease{};
    });
    updates.start();
    // The repeated call must not add a second loop, which would show as two fetches after the
    // events are processed.
    updates.start();
    QCoreApplication::processEvents();
    EXPECT_EQ(fetches, 1);
    // One millisecond short of the interval nothing may happen; the single millisecond added next
    // completes it and triggers the second fetch.
    clock.advance(AppUpdates::intervalMs - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(fetches, 1);
    clock.advance(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(fetches, 2);
}

enum class AlertAnswer { pressReturn, pressEscape, clickDownload };

// One way to answer the alert, with what must follow: whether the box stays visible and whether
// the download page is opened.
struct AlertRow {
    const char* name;
    AlertAnswer answer;
    bool staysOpen;
    bool opensDownloads;
    friend void PrintTo(const AlertRow& row, std::ostream* out) { *out << row.name; }
};

class UpdateAlertAnswers : public ::testing::TestWithParam<AlertRow> {};

TEST_P(UpdateAlertAnswers, OnlyTheDownloadButtonOpensThePage)
{
    const AlertRow& row = GetParam();
    MemoryUserDefaults defaults;
    // The .invalid top-level domain is reserved and never resolves, so the address cannot reach a
    // real site.
    AppUpdates updates(QStringLiteral("1.2.3"), defaults, AppUpdateFeed::forHost(QStringLiteral("updates.invalid")));
    QWidget window;
    window.resize(600, 400);
    window.show();
    OpenedUrls opened;
    // Catches https addresses for the whole process, so no browser starts. It must be removed
    // before the local receiver goes away.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
    const AppUpdates::Presenter presenter = UpdateAlerts::presenter(updates, [&window] { return &window; });
    presenter.present({AppUpdates::Notice::Kind::available,
                       AppRelease{*AppVersion::parse(QStringLiteral("1.3.0")), QStringLiteral("更快")}});
    // Closing may delete the box, and the guarded pointer then turns null instead of dangling.
    QPointer<QMessageBox> box = window.findChild<QMessageBox*>(QStringLiteral("UpdateAlert"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal) << "a sheet over the visible window";
    QAbstractButton* download = nullptr;
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("前往下载页"))
            download = button;
    ASSERT_NE(download, nullptr);
    // Return is most likely to trigger a button that has the focus, so the row where Return does
    // nothing is tested under that condition.
    download->setFocus();  // where the focus lands on a desktop
    switch (row.answer) {
    case AlertAnswer::pressReturn:
    case AlertAnswer::pressEscape: {
        // Keys go to the widget holding the focus inside the box, as they would from a keyboard,
        // or to the box when none has it.
        QWidget* target = box->focusWidget() ? box->focusWidget() : box.data();
        QTest::keyClick(target, row.answer == AlertAnswer::pressReturn ? Qt::Key_Return : Qt::Key_Escape);
        break;
    }
    case AlertAnswer::clickDownload:
        download->click();
        break;
    }
    QCoreApplication::processEvents();
    // A deleted box and a hidden one both count as closed.
    EXPECT_EQ(box && box->isVisible(), row.staysOpen);
    const QList<QUrl> expected =
        row.opensDownloads ? QList<QUrl>{QUrl(QStringLiteral("https://updates.invalid/#downloads"))} : QList<QUrl>{};
    EXPECT_EQ(opened.urls, expected);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Deleting null does nothing, so this also fits the rows in which the box has already gone.
    delete box.data();
}

INSTANTIATE_TEST_SUITE_P(UpdateAlerts, UpdateAlertAnswers,
                         ::testing::Values(AlertRow{"returnPressesNothing", AlertAnswer::pressReturn, true, false},
                                           AlertRow{"escapeIsLater", AlertAnswer::pressEscape, false, false},
                                           AlertRow{"downloadOpensThePage", AlertAnswer::clickDownload, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// One server answer and whether fetch() should return a release; false means that it must throw.
struct FeedRow {
    const char* name;
    FakeResponse response;
    bool ok;
};

TEST(AppUpdateFeed, FetchRefusesRedirectsOtherAddressesAndLongBodies)
{
    const QByteArray good = R"({"version":"2.0.0","notes":"新版本"})";
    QByteArray exact = R"({"version":"2.0.0","notes":")";
    // Fills the notes up to the limit: the opening takes 28 bytes and the closing quote and brace
    // 2, which leaves 16354 filler bytes for a total of 16384.
    exact += QByteArray(16384 - exact.size() - 2, 'a') + "\"}";
    ASSERT_EQ(exact.size(), 16384);
    QByteArray over = exact;
    // The extra byte lands inside the key "notes" and makes it "anotes". The JSON and its version
    // stay valid, so only the length of 16385 can cause the refusal.
    over.insert(20, 'a');
    // The pieces hold 9000 and 7385 bytes, each below the limit, so the limit has to apply to
    // their sum.
    FakeResponse chunkedOver = FakeResponse::eventStream({{over.left(9000)}, {over.mid(9000)}});
    const FeedRow rows[] = {
        {"plain", FakeResponse::json(QJsonDocument::fromJson(good).object()), true},
        {"exactLimit", FakeResponse::text(exact, 200, "application/json"), true},
        {"overLimit", FakeResponse::text(over, 200, "application/json"), false},
        {"overLimitChunked", chunkedOver, false},
        {"movedPermanently", FakeResponse::text("", 301).header("Location", "/elsewhere"), false},
        {"found", FakeResponse::text("", 302).header("Location", "/elsewhere"), false},
        {"notFound", FakeResponse::text("nope", 404), false},
        {"badVersion", FakeResponse::text(R"({"version":"2.0"})", 200, "application/json"), false},
    };
    for (const FeedRow& row : rows) {
        // A fresh server for each row lets the request count below start at zero.
        FakeModelServer server;
        server.route("/updates/latest.json", row.response);
        // The redirect target serves a good release, so following a redirect would succeed and be
        // noticed.
        server.route("/elsewhere", FakeResponse::text(good, 200, "application/json"));
        const AppUpdateFeed feed{QUrl(server.baseUrl() + "/updates/latest.json"), QUrl(server.baseUrl() + "/#downloads")};
        bool ok = true;
        try {
            const AppRelease release = async::runBlocking(feed.fetch());
            EXPECT_EQ(release.version.text, QStringLiteral("2.0.0")) << row.name;
        } catch (const std::exception&) {
            ok = false;
        }
        EXPECT_EQ(ok, row.ok) << row.name;
        ASSERT_FALSE(server.requests().isEmpty()) << row.name;
        const RecordedRequest& request = server.requests().first();
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("User-Agent"), "Tamsel");
        // Qt would otherwise send the system's language here. Together with the missing cookie and
        // the bare agent name, this keeps user details out of the request.
        EXPECT_EQ(request.header("Accept-Language"), "*");
        EXPECT_TRUE(request.header("Cookie").isEmpty());
        EXPECT_EQ(server.requests().size(), 1) << row.name << ": a redirect is never followed";
    }
    EXPECT_EQ(AppUpdateFeed::forHost(QStringLiteral("example.org")).manifest,
              QUrl(QStringLiteral("https://example.org/updates/latest.json")));
    EXPECT_EQ(AppUpdateFeed::forHost(QStringLiteral("example.org")).downloads,
              QUrl(QStringLiteral("https://example.org/#downloads")));
    // A default-made feed has no manifest address; fetch() must fail with an exception, which
    // runBlocking passes on.
    EXPECT_THROW(async::runBlocking(AppUpdateFeed{}.fetch()), std::runtime_error) << "no host configured";
}

}  // namespace

#include "UpdateCheckerTest.moc"
