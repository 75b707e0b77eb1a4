/*
 * Runs the Drive pane and its sign-in sheet against a local fake server or stubbed logins, and
 * checks both the widgets and the requests that were made. In the fixture the server feeds the
 * account and the account feeds the pane, so a test signs in, sets a route, shows the pane and
 * waits for settled() before it looks. Setting a route again replaces the answer for later
 * requests. The search delay follows the manual clock while replies arrive in real time, which is
 * why the tests mix clock.advance with short pumps. The sheet tests build their own account,
 * except the last, which uses the shared one.
 */
#include "base/Async.h"
#include "../../library/LibraryStoreSupport.h"

#include "base/Clock.h"
#include "drive/DriveLibraryAccount.h"
#include "drive/DriveLoopback.h"
#include "mcp/PluginOAuth.h"
#include "mcp/signin/PluginBroker.h"
#include "platform/UserDefaults.h"
#include "support/EventPump.h"
#include "support/FakeModelServer.h"
#include "support/InMemoryKeychain.h"
#include "ui/drive/DriveLibraryPane.h"
#include "ui/drive/DriveLibrarySignIn.h"
#include "ui/drive/DrivePaneModule.h"
#include "ui/kit/ElidedToolButton.h"

#include <QDirIterator>
#include <QFileDialog>
#include <QJsonArray>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTcpSocket>
#include <QToolButton>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace librarytest;

namespace {

// The smallest entry a listing needs; tests insert owners or webViewLink where they matter.
QJsonObject file(const QString& id, const QString& name, const QString& type = QStringLiteral("text/plain"))
{
    return {{"id", id}, {"name", name}, {"mimeType", type}};
}

// The token is left out on the last page instead of sent empty, since its absence is what tells
// the pane that nothing follows.
FakeResponse page(const QJsonArray& files, const QString& next = {})
{
    QJsonObject object{{"files", files}};
    if (!next.isEmpty())
        object.insert("nextPageToken", next);
    return FakeResponse::json(object);
}

// Members are destroyed in reverse order, so the pane goes before the account and the library it
// was given, and the account before the server.
class DrivePaneTest : public ::testing::Test {
protected:
    ManualClock clock;
    FakeModelServer server;
    InMemoryKeychain keychain;
    MemoryUserDefaults defaults;
    QTemporaryDir temp;
    // Read while the fixture is constructed, before SetUp replaces the variable, so it holds the
    // outer value.
    QByteArray savedTemp = qgetenv("TMPDIR");
    Library library;
    std::unique_ptr<DriveLibraryAccount> account;
    std::unique_ptr<DriveLibraryPane> pane;

    // Points TMPDIR at a folder of the test's own, so that downloads can be watched there and
    // leftovers counted. The empty default listing gives an answer to any list request made before
    // a test sets its route.
    void SetUp() override
    {
        qputenv("TMPDIR", temp.path().toUtf8());
        server.route("/drive/v3/files", page({}));
        const DriveHosts hosts{QUrl(server.baseUrl() + "/drive/v3"), QString(), QUrl(server.baseUrl() + "/token"), QUrl()};
        account = std::make_unique<DriveLibraryAccount>(keychain, defaults, hosts);
    }
    // The pane goes first, so whatever it still does while closing sees the test's TMPDIR and not
    // the restored one.
    void TearDown() override
    {
        pane.reset();
        qputenv("TMPDIR", savedTemp);
    }
    // Installs a login that grants at once and runs it to the end, so the account is connected on
    // return. A second call with another token acts as an account change. The token is captured by
    // copy because the account keeps the login after this returns.
    void signIn(const QString& access = QStringLiteral("tok"))
    {
        account->setLogin([access](QString, CancellationToken) -> QCoro::Task<DriveGrant> {
            DriveGrant grant;
            grant.access = access;
            // An hour ahead by the current clock, so the small advances in these tests do not
            // reach the expiry.
            grant.expires = Clock::current().now().addSecs(3600);
            co_return grant;
        });
        async::runBlocking(account->signInFromBrowser());
    }
    // Assigning the new pane destroys one shown before. The listing is still under way on return,
    // so callers wait for settled().
    void show(bool shared = false)
    {
        pane = std::make_unique<DriveLibraryPane>(shared, *library, *account);
        pane->resize(800, 600);
        pane->show();
    }
    // The "?" in the prefix keeps downloads and exports such as /drive/v3/files/g1/export out of
    // the count.
    QList<RecordedRequest> listings() const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest& r : server.requests())
            if (r.path.startsWith("/drive/v3/files?"))
                found.append(r);
        return found;
    }
    // A recorded path has no scheme or host, so a dummy one makes it a full URL. The query stays
    // encoded until the single value is taken out; decoded earlier, an "&" inside the search would
    // split it.
    static QString q(const RecordedRequest& r)
    {
        return QUrlQuery(QUrl::fromEncoded("http://x" + r.path).query(QUrl::FullyEncoded)).queryItemValue("q", QUrl::FullyDecoded);
    }
    // False means the time ran out. loading() is also true while a typed search waits for its
    // pause, so this does not return early with the old list; the clock must be advanced first, or
    // it times out.
    bool settled() { return pumpUntil([&] { return !pane->loading() && !pane->paging(); }, 5000); }
    QStringList ids() const
    {
        QStringList out;
        for (const DriveLibraryFile& f : pane->files())
            out << f.id;
        return out;
    }
};

TEST_F(DrivePaneTest, TypingWaitsForAPauseWhileClearingListsAtOnce)
{
    signIn();
    // Sign-in may list files itself, so the count is taken after it, and showing the pane must add
    // exactly one.
    const qsizetype validation = listings().size();
    show();
    ASSERT_TRUE(settled());
    const qsizetype initial = listings().size();
    EXPECT_EQ(initial, validation + 1);
    // Each new text restarts the delay. Every round stops 40 ms short of it, so no request goes
    // out, and after the third text only 40 ms are missing.
    for (const QString& text : {QStringLiteral("p"), QStringLiteral("pl"), QStringLiteral("pla")}) {
        pane->setQuery(text);
        // A condition that is never true makes this a plain pump of 20 ms, which lets the pane's
        // timers notice the clock.
        pumpUntil([] { return false; }, 20);
        clock.advance(DriveLibraryPane::searchDelayMs - 40);
        pumpUntil([] { return false; }, 20);
        EXPECT_TRUE(pane->loading());
    }
    EXPECT_EQ(listings().size(), initial);
    clock.advance(40);
    ASSERT_TRUE(settled());
    ASSERT_EQ(listings().size(), initial + 1);
    // Three texts gave one request, and it carries only the last of them.
    EXPECT_EQ(q(listings().last()), QStringLiteral("trashed = false and name contains 'pla'"));
    EXPECT_EQ(pane->findChild<QLabel*>("DrivePaneEmpty")->text(), QStringLiteral("没有匹配的文件"));

    // The clock is not advanced here, so this listing can only come from clearing skipping the
    // delay.
    pane->setQuery(QString());
    ASSERT_TRUE(settled());
    EXPECT_EQ(listings().size(), initial + 2);
    EXPECT_EQ(pane->findChild<QLabel*>("DrivePaneEmpty")->text(), QStringLiteral("暂无云端文件"));
}

TEST_F(DrivePaneTest, ALaterPageAppendsOnlyNewFilesAndAFolderListsItsContent)
{
    signIn();
    FakeResponse first = page({file("a", "A"), file("d", "Docs", DriveLibraryFile::folderType()),
                               file("form", "Survey", "application/vnd.google-apps.form")},
                              "p2");
    server.route("/drive/v3/files", first);
    show();
    ASSERT_TRUE(settled());
    EXPECT_EQ(ids(), (QStringList{"a", "d", "form"}));
    EXPECT_TRUE(pane->hasNextPage());
    // The second page repeats "d" on purpose: a, d, form followed by d, c must give a, d, form, c,
    // with the known row keeping its place.
    server.route("/drive/v3/files", page({file("d", "Docs", DriveLibraryFile::folderType()), file("c", "C")}));
    pane->loadNext();
    ASSERT_TRUE(settled());
    EXPECT_EQ(ids(), (QStringList{"a", "d", "form", "c"}));
    EXPECT_FALSE(pane->hasNextPage());
    EXPECT_TRUE(QUrlQuery(QUrl::fromEncoded("http://x" + listings().last().path).query()).hasQueryItem("pageToken"));

    // A folder row has a link button but no import; a plain file has both.
    QList<QWidget*> rows = pane->findChildren<QWidget*>("DrivePaneRow");
    // Dereferences the search result unchecked, so ask only for ids in the current list. The rows
    // were collected once and are not to be used after the next listing.
    auto rowOf = [&](const QString& id) {
        return *std::find_if(rows.begin(), rows.end(), [&](QWidget* w) { return w->property("driveId") == id; });
    };
    EXPECT_NE(rowOf("d")->findChild<QPushButton*>("DrivePaneRowLink"), nullptr);
    EXPECT_EQ(rowOf("d")->findChild<QPushButton*>("DrivePaneRowImport"), nullptr);
    EXPECT_NE(rowOf("a")->findChild<QPushButton*>("DrivePaneRowImport"), nullptr);
    // A form is no folder, yet it has no import button either: the type decides, not just folder
    // or file.
    EXPECT_EQ(rowOf("form")->findChild<QPushButton*>("DrivePaneRowImport"), nullptr);

    // The folder opens before the search delay has passed, so the pending "x" must be dropped; the
    // query below has no name clause.
    pane->setQuery(QStringLiteral("x"));
    pane->openFolder(pane->files()[1]);
    ASSERT_TRUE(settled());
    EXPECT_EQ(q(listings().last()), QStringLiteral("trashed = false and 'd' in parents"));

    // Switching to shared files inside a folder goes back to the top with an empty search.
    pane->setShared(true);
    ASSERT_TRUE(settled());
    EXPECT_EQ(q(listings().last()), QStringLiteral("trashed = false and sharedWithMe = true"));
    EXPECT_FALSE(pane->findChild<QWidget*>("DrivePaneBack")->isVisible());
    EXPECT_EQ(pane->findChild<QLabel*>("DrivePaneTitle")->text(), QStringLiteral("与你共享"));
}

// A long name is cut with an ellipsis inside a narrow pane, the row's buttons
// stay in sight, and an "&" in a name reads as written.
TEST_F(DrivePaneTest, LongNamesAreCutInsideTheRowAndKeepTheirAmpersand)
{
    signIn();
    const QString folder = QStringLiteral("研发 & 设计 · ") + QString(QStringLiteral("季度汇报材料")).repeated(12);
    const QString document = QStringLiteral("Q3 & Q4 ") + QString(QStringLiteral("quarterly-planning-notes-")).repeated(10);
    server.route("/drive/v3/files", page({file("d", folder, DriveLibraryFile::folderType()), file("a", document)}));
    show();
    pane->resize(480, 600);
    ASSERT_TRUE(settled());
    // settled() ends with the listing; laying out the rows and cutting their text takes further
    // events.
    pumpUntil([] { return false; }, 50);
    const QList<QWidget*> rows = pane->findChildren<QWidget*>("DrivePaneRow");
    ASSERT_EQ(rows.size(), 2);
    for (QWidget* row : rows) {
        const QString name = row->property("driveId") == "d" ? folder : document;
        SCOPED_TRACE(name.left(12).toStdString());
        // Maps the row's right edge into the pane's coordinates, so a row that sticks out fails
        // even if its own width looks fine.
        EXPECT_LE(row->mapTo(pane.get(), QPoint(row->width(), 0)).x(), pane->width());
        auto* open = row->findChild<ElidedToolButton*>("DrivePaneRowOpen");
        ASSERT_TRUE(open);
        EXPECT_EQ(open->title(), name);
        EXPECT_EQ(open->toolTip(), name);
        // Qt reads a lone "&" in a button's text as a shortcut mark and does not draw it. With the
        // ampersand doubled there is no mnemonic and the name shows as written.
        EXPECT_TRUE(QKeySequence::mnemonic(open->text()).isEmpty()) << open->text().toStdString();
        EXPECT_TRUE(open->shownTitle().endsWith(u'…')) << open->shownTitle().toStdString();
        EXPECT_LE(open->width(), row->width());
        for (auto* button : row->findChildren<QPushButton*>()) {
            EXPECT_TRUE(button->isVisible());
            EXPECT_LE(button->mapTo(row, QPoint(button->width(), 0)).x(), row->width()) << button->text().toStdString();
        }
    }
}

// A folder opened by a long name and a file of an owner with a long name, a
// word without a space each: the pane asks for no more than a narrow width,
// the folder's name is cut in its middle and whole in its tooltip, the
// owner's cut at the row's edge; ordinary names show as they are.
TEST_F(DrivePaneTest, ALongFolderOrOwnerNameStaysWithinThePane)
{
    struct Row {
        const char* name;
        QString word;
        bool cut;
    };
    // Both long words come to 500 characters: 22 × 23 = 506 cut to 500, and 10 × 50.
    const Row rows[] = {
        {"ordinary", QStringLiteral("周报"), false},
        {"latin", QStringLiteral("FolderNameWithoutSpace").repeated(23).left(500), true},
        {"chinese", QStringLiteral("没有空格的很长的名称").repeated(50), true},
    };
    signIn();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.route("/drive/v3/files", page({file("d", row.word, DriveLibraryFile::folderType())}));
        show();
        pane->resize(480, 600);
        ASSERT_TRUE(settled());
        QJsonObject owned = file("a", QStringLiteral("a.txt"));
        owned.insert("owners", QJsonArray{QJsonObject{{"displayName", row.word}}});
        // Set after the top level has been listed, so opening the folder gets the file with the
        // long owner name.
        server.route("/drive/v3/files", page({owned}));
        pane->openFolder(pane->files().first());
        ASSERT_TRUE(settled());
        pumpUntil([] { return false; }, 50);
        // A plain label asks for the full width of its text, and through the layout one long word
        // would widen the whole pane.
        EXPECT_LE(pane->minimumSizeHint().width(), 480) << "the pane asks for more than its width";
        auto* folder = pane->findChild<QLabel*>("DrivePaneFolder");
        ASSERT_TRUE(folder && folder->isVisible());
        EXPECT_LE(folder->mapTo(pane.get(), QPoint(folder->width(), 0)).x(), pane->width());
        auto* owner = pane->findChild<QLabel*>("DrivePaneRowDetails");
        ASSERT_TRUE(owner && owner->isVisible());
        EXPECT_LE(owner->mapTo(pane.get(), QPoint(owner->width(), 0)).x(), pane->width());
        if (row.cut) {
            // Start and end both survive because the folder name loses its middle; the owner below
            // keeps only its start and ends in "…".
            EXPECT_TRUE(folder->text().startsWith(row.word.left(4))) << folder->text().toStdString();
            EXPECT_TRUE(folder->text().endsWith(row.word.right(4))) << folder->text().toStdString();
            // The tooltip may hold zero-width spaces, which let a word without spaces wrap; they
            // are taken out before comparing.
            EXPECT_EQ(folder->toolTip().remove(QChar(0x200B)), row.word);
            EXPECT_TRUE(owner->text().startsWith(row.word.left(4)) && owner->text().endsWith(u'…')) << owner->text().toStdString();
        } else {
            EXPECT_EQ(folder->text(), row.word);
            EXPECT_EQ(owner->text(), row.word);
        }
        for (auto* button : pane->findChildren<QPushButton*>())
            if (button->isVisible())
                EXPECT_LE(button->mapTo(pane.get(), QPoint(button->width(), 0)).x(), pane->width()) << button->text().toStdString();
        // The next word starts with a fresh pane at the top level, not inside this folder.
        pane.reset();
    }
}

TEST_F(DrivePaneTest, AnAccountChangeResetsThePlaceAndDropsTheOldListing)
{
    signIn();
    server.route("/drive/v3/files", page({file("d", "Docs", DriveLibraryFile::folderType())}));
    show();
    ASSERT_TRUE(settled());
    pane->openFolder(pane->files()[0]);
    ASSERT_TRUE(settled());
    // Leaves both an open folder and a pending search, the two things the account change has to
    // reset.
    pane->setQuery(QStringLiteral("zz"));

    // The reply for the old account takes 200 ms, so that it would arrive after the new account's
    // listing.
    FakeResponse slow = page({file("old", "From before")});
    slow.delayMs = 200;
    server.route("/drive/v3/files", slow);
    clock.advance(DriveLibraryPane::searchDelayMs);
    // Waits until the server has the "zz" request; only then is the slow answer in flight when the
    // route is replaced.
    pumpUntil([&] { return q(listings().last()).contains("zz"); });
    server.route("/drive/v3/files", page({file("new", "Fresh")}));
    signIn(QStringLiteral("tok2"));
    ASSERT_TRUE(settled());
    // 300 ms outlasts the 200 ms delay, so the old reply has had its chance to show up, and "old"
    // must still not appear.
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(ids(), QStringList{"new"});
    // Neither a parent nor a name clause is left: folder and search are both gone.
    EXPECT_EQ(q(listings().last()), QStringLiteral("trashed = false"));
    EXPECT_EQ(listings().last().header("authorization"), "Bearer tok2");
    EXPECT_FALSE(pane->findChild<QWidget*>("DrivePaneBack")->isVisible());

    async::runBlocking(account->disconnect());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(pane->files().isEmpty());
    EXPECT_TRUE(pane->findChild<QPushButton*>("DrivePaneConnect")->isVisible());
}

TEST_F(DrivePaneTest, ACopyLandsInTheLibraryAndLeavesNoTemporaryFolder)
{
    signIn();
    // A Google document is fetched through its export address, and the copy's name gains ".docx".
    QJsonObject doc = file("g1", "Report", "application/vnd.google-apps.document");
    doc.insert("webViewLink", "https://docs.google.com/document/d/g1/edit");
    server.route("/drive/v3/files", page({doc}));
    server.route("/drive/v3/files/g1/export", FakeResponse::text("docx-bytes"));
    show();
    ASSERT_TRUE(settled());
    pane->importItem(pane->files()[0]);
    // importItem returns while the copy is still running; importing() holds the file's id until it
    // ends.
    EXPECT_EQ(pane->importing(), QStringLiteral("g1"));
    // While the library takes the copy, the downloaded bytes wait in a folder only this user can open.
    QStringList waiting;
    // Also stops when the import ends, so a folder that never showed up fails the size check below
    // instead of using up the wait.
    ASSERT_TRUE(pumpUntil([&] {
        waiting = QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::Dirs);
        return !waiting.isEmpty() || !pane->importing();
    }));
    ASSERT_EQ(waiting.size(), 1);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(temp.filePath(waiting[0])).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0700, the owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_TRUE(pumpUntil([&] { return !pane->importing(); }));
    EXPECT_EQ(pane->problem(), std::nullopt);
    EXPECT_EQ(pane->notice(), QStringLiteral("已导入资料空间：Report.docx"));
    ASSERT_EQ(library->index().items.size(), 1);
    const LibrarySpaceItem& item = library->index().items.first();
    ASSERT_TRUE(item.drive);
    // The item holds the bytes themselves, unlike a saved link.
    EXPECT_FALSE(item.drive->isReference());
    EXPECT_EQ(item.drive->source.id, QStringLiteral("g1"));
    EXPECT_EQ(readAll(library->url(item).value_or(QString())), QByteArray("docx-bytes"));
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    pane->saveLink(pane->files()[0]);
    ASSERT_TRUE(pumpUntil([&] { return pane->notice() == QStringLiteral("已收藏云端链接：Report"); }));

    // Leaving the pane mid-copy: no message, no folder, no item.
    FakeResponse slow = FakeResponse::text("late");
    slow.delayMs = 300;
    server.route("/drive/v3/files/f2", slow);
    const qsizetype itemsBefore = library->index().items.size();
    // Built by hand instead of taken from the list; as plain text it is fetched from /files/f2
    // directly, without an export.
    pane->importItem(DriveLibraryFile{"f2", "late.txt", "text/plain"});
    // The request must have reached the server before the pane is hidden, or nothing would be cut
    // off midway.
    pumpUntil([&] { return server.requests().last().path.startsWith("/drive/v3/files/f2"); });
    pane->hide();
    // Longer than the 300 ms delay, so a late reply could still do its harm before the checks.
    pumpUntil([] { return false; }, 500);
    EXPECT_EQ(pane->problem(), std::nullopt);
    EXPECT_EQ(library->index().items.size(), itemsBefore);
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(DriveAccountSheet, ClosingMidSignInLeavesNoListenerAndNoMessage)
{
    InMemoryKeychain keychain;
    MemoryUserDefaults defaults;
    DriveLibraryAccount account(keychain, defaults);
    QString redirect;
    // Opens a real local listener and stays in wait until cancelled. The callback stores the
    // address, so a non-empty redirect tells the test that the listener is up.
    account.setLogin([&redirect](QString, CancellationToken cancel) -> QCoro::Task<DriveGrant> {
        DriveLoopback loopback;
        co_await loopback.wait([&redirect](const QString& uri, const QString&) {
            redirect = uri;
            return true;
        }, cancel);
        co_return DriveGrant();
    });
    // On the heap because closing deletes it; the QPointer turns null at that moment.
    auto* sheet = new DriveLibrarySignIn(account);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<DriveLibrarySignIn> alive(sheet);
    sheet->show();
    sheet->findChild<QPushButton*>("DriveSignInStart")->click();
    ASSERT_TRUE(pumpUntil([&] { return !redirect.isEmpty(); }));
    EXPECT_TRUE(sheet->signingIn());
    EXPECT_FALSE(sheet->findChild<QPushButton*>("DriveSignInStart")->isEnabled());
    sheet->findChild<QToolButton*>("DriveSignInClose")->click();
    ASSERT_TRUE(pumpUntil([&] { return !alive; }));
    // Gives the cancelled login time to unwind, which destroys its DriveLoopback.
    pumpUntil([] { return false; }, 100);
    QTcpSocket probe;
    // The port comes from the redirect address, so a connection here would mean that the listener
    // outlived the sheet.
    probe.connectToHost(QHostAddress::LocalHost, quint16(QUrl(redirect).port()));
    EXPECT_FALSE(probe.waitForConnected(1000));
}

TEST(DriveAccountSheet, AFailureShowsInRedAndTheNextAttemptClearsIt)
{
    InMemoryKeychain keychain;
    MemoryUserDefaults defaults;
    DriveLibraryAccount account(keychain, defaults);
    int attempts = 0;
    // The first attempt fails at once; the second sleeps for a minute, far longer than the test,
    // so it ends through the cancel button.
    account.setLogin([&attempts](QString, CancellationToken cancel) -> QCoro::Task<DriveGrant> {
        if (++attempts == 1)
            throw WorkspaceError(QStringLiteral("登录已取消或未获授权。"));
        co_await async::sleep(std::chrono::milliseconds(60'000), cancel);
        co_return DriveGrant();
    });
    DriveLibrarySignIn sheet(account);
    sheet.show();
    auto* start = sheet.findChild<QPushButton*>("DriveSignInStart");
    start->click();
    ASSERT_TRUE(pumpUntil([&] { return sheet.problem().has_value(); }));
    EXPECT_EQ(*sheet.problem(), QStringLiteral("登录已取消或未获授权。"));
    EXPECT_TRUE(sheet.findChild<QLabel*>("DriveSignInProblem")->isVisible());
    start->click();
    // Read right after the click with no pumping: the old message goes when the attempt starts,
    // not when it ends.
    EXPECT_EQ(sheet.problem(), std::nullopt);
    EXPECT_TRUE(sheet.signingIn());
    sheet.findChild<QPushButton*>("DriveSignInCancel")->click();
    pumpUntil([] { return false; }, 50);
    EXPECT_FALSE(sheet.signingIn());
    EXPECT_TRUE(start->isEnabled());
    // A cancelled sign-in is not reported as a failure.
    EXPECT_EQ(sheet.problem(), std::nullopt);
}

// Without a client the sheet says how to make one; the chosen file is checked,
// saved 0600 where the sign-in reads it, and the next sign-in uses its id.
TEST(DriveAccountSheet, TheChosenClientFileIsSavedWhereTheSignInReadsIt)
{
    QTemporaryDir config;
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // Must be set before the path is asked for. The check two lines on stops the test if the
    // target lies outside the temporary folder, so a real client file is not overwritten.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString target = PluginOAuth::defaultClientFile();
    ASSERT_TRUE(target.startsWith(config.path()));
    QTemporaryDir downloads;
    // The file is closed when the lambda returns, so its bytes are on disk before the dialog picks
    // it. Returns the full path.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile out(downloads.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    };
    // Differs from the desktop file by its top-level key, "web" instead of "installed", and is
    // refused for it.
    const QString web = write(QStringLiteral("web.json"),
                              R"({"web":{"client_id":"1-abc.apps.googleusercontent.com","client_secret":"s"}})");
    const QByteArray desktopBytes =
        R"({"installed":{"client_id":"42-mine.apps.googleusercontent.com","client_secret":"GOCSPX-x","project_id":"p"}})";
    const QString desktop = write(QStringLiteral("client_secret_42.json"), desktopBytes);

    InMemoryKeychain keychain;
    MemoryUserDefaults defaults;
    DriveLibraryAccount account(keychain, defaults);
    QUrl consent;
    account.setLogin([&consent](QString plugin, CancellationToken cancel) {
        PluginOAuth::Settings settings;
        // Records the consent address instead of opening a browser; the sign-in then waits until
        // it is cancelled below.
        settings.openBrowser = [&consent](const QUrl& url) {
            consent = url;
            return true;
        };
        settings.hosts = DriveHosts{QUrl(QStringLiteral("http://127.0.0.1:9/drive/v3")), QString(),
                                    QUrl(QStringLiteral("http://127.0.0.1:9/token")),
                                    QUrl(QStringLiteral("http://127.0.0.1:9/consent"))};
        return PluginOAuth::login(std::move(plugin), std::move(settings), std::move(cancel));
    });
    DriveLibrarySignIn sheet(account);
    sheet.show();
    pumpUntil([] { return false; }, 20);
    auto* guide = sheet.findChild<QLabel*>("DriveSignInClientGuide");
    auto* choose = sheet.findChild<QPushButton*>("DriveSignInClientFile");
    ASSERT_NE(guide, nullptr);
    ASSERT_NE(choose, nullptr);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_TRUE(guide->text().contains(QStringLiteral("桌面应用")));
    EXPECT_EQ(choose->text(), QStringLiteral("选择客户端文件…"));

    // The chooser opens without blocking, so it can be found as a child right after the click.
    // accept is protected in QFileDialog, hence the call by name. A failed assertion in here
    // leaves only the lambda, not the test.
    auto pick = [&](const QString& path) {
        choose->click();
        auto* dialog = sheet.findChild<QFileDialog*>("DriveClientFileChooser");
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
        pumpUntil([] { return false; }, 20);
    };
    pick(web);
    EXPECT_EQ(sheet.problem(), QStringLiteral("请选择 Google Cloud 下载的桌面应用 OAuth 客户端 JSON。"));
    EXPECT_FALSE(QFileInfo::exists(target)) << "a web client is not saved";
    EXPECT_TRUE(guide->isVisible());

    pick(desktop);
    EXPECT_EQ(sheet.problem(), std::nullopt);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Saved byte for byte, with fields such as project_id kept.
    EXPECT_EQ(saved.readAll(), desktopBytes);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(guide->isVisible());
    EXPECT_TRUE(sheet.findChild<QLabel*>("DriveSignInClient")->text().contains(QStringLiteral("42-mine.apps")));
    EXPECT_EQ(choose->text(), QStringLiteral("更换客户端文件…"));

    sheet.findChild<QPushButton*>("DriveSignInStart")->click();
    // A default QUrl is invalid, so this waits for the browser hook to be called.
    ASSERT_TRUE(pumpUntil([&] { return consent.isValid(); }));
    // The login was given no id by the test, so this value comes from the file saved a moment ago.
    EXPECT_EQ(QUrlQuery(consent).queryItemValue(QStringLiteral("client_id")), QStringLiteral("42-mine.apps.googleusercontent.com"));
    sheet.findChild<QPushButton*>("DriveSignInCancel")->click();
    pumpUntil([&] { return !sheet.signingIn(); });
    EXPECT_EQ(sheet.problem(), std::nullopt);
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

// The app's own sign-in (its account, wired as the app wires it) with no
// client file and no broker: the sheet asks for the client file, and signing
// in says the same thing, how to give it, and nothing of a publisher.
TEST(DriveAccountSheet, WithoutAClientFileTheSignInAsksForItAsTheSheetDoes)
{
    QTemporaryDir config;
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // A broker address in the user defaults would lead the sign-in another way, so the test
    // requires that none is set.
    ASSERT_FALSE(UserDefaults::standard().string(PluginBroker::urlKey).has_value());
    drivepanemodule::install();
    DriveLibraryAccount& account = DriveLibraryAccount::shared();
    ASSERT_FALSE(account.connected());
    DriveLibrarySignIn sheet(account);
    sheet.show();
    pumpUntil([] { return false; }, 20);
    auto* guide = sheet.findChild<QLabel*>("DriveSignInClientGuide");
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(sheet.findChild<QPushButton*>("DriveSignInClientFile")->text(), QStringLiteral("选择客户端文件…"));

    sheet.findChild<QPushButton*>("DriveSignInStart")->click();
    ASSERT_TRUE(pumpUntil([&] { return sheet.problem().has_value(); }));
    // Built from the same path the sign-in uses, so the whole text can be compared; the checks
    // below pin down what it has to mention.
    const QString expected = PluginOAuth::clientNeeded(PluginOAuth::defaultClientFile());
    EXPECT_EQ(*sheet.problem(), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("「选择客户端文件…」")));
    EXPECT_TRUE(expected.contains(config.path()));
    EXPECT_FALSE(expected.contains(QStringLiteral("发布方")));
    EXPECT_TRUE(guide->isVisible());
    EXPECT_TRUE(sheet.findChild<QLabel*>("DriveSignInProblem")->isVisible());
    // Keeps a picture for a person to look at. The result is ignored, so a folder that does not
    // exist does not fail the test.
    sheet.grab().save(QDir::tempPath() + QStringLiteral("/tamsel-ui-grabs/drive-sign-in-without-client.png"));
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

}  // namespace
