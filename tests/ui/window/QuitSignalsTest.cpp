#include "../UiTestSupport.h"

#include "StartedProgram.h"
#include "support/AppHome.h"

#include "platform/QuitSignals.h"
#include "store/HistoryDocument.h"
#include "ui/app/TamselApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QLocalServer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <unistd.h>

namespace {

struct SignalRow {
    const char* name;
    int number;
};

void PrintTo(const SignalRow& row, std::ostream* out)
{
    *out << row.name;
}

class QuitSignalsTest : public ::testing::TestWithParam<SignalRow> {};

History storedHistory(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return History();
    return historydocument::decode(file.readAll());
}

#if defined(__has_feature) && __has_feature(address_sanitizer)
constexpr int kExitBound = 15000;  // the sanitizers' own work at exit
#else
constexpr int kExitBound = 1000;
#endif

// The signal ends the event loop as the quit command does: the app's own end
// runs, and the change made just before the signal is on disk.
TEST_P(QuitSignalsTest, TheAppQuitsThroughItsQuitPathWithTheLastChangeSaved)
{
    AppHome started;
    const QString path = started.historyPath();
    History history = History::fallback();
    history.preferredAccess = Access::ask;
    started.writeHistory(history);

    TamselApp& app = started.start();

    QuitSignals quitSignals;
    std::optional<int> received;
    QObject::connect(&quitSignals, &QuitSignals::received, [&](int number) { received = number; });
    app.workspace().setAccess(Access::full);
    ASSERT_EQ(::kill(::getpid(), GetParam().number), 0);
    // A loop the signal does not end fails here instead of hanging.
    EXPECT_EQ(uitest::execUntilQuit(20000), 0);
    EXPECT_EQ(received, GetParam().number);
    started.end();

    EXPECT_EQ(storedHistory(path).preferredAccess, Access::full);
}

// The started program: the signal ends it with status 0, at once, and its
// workspace.json holds what the start saved.
TEST_P(QuitSignalsTest, TheStartedAppExitsWithZero)
{
    const QString program = QStringLiteral(TAMSEL_BIN_DIR "/Tamsel");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "the app is not built";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment environment = startedprogram::environmentIn(home);
    const QString path = home.filePath(QStringLiteral("data/Halvex/workspace.json"));
    History history = History::fallback();
    Conversation chat;
    chat.id = QUuid::createUuid();
    chat.title = QStringLiteral("信号之前的对话");
    history.conversations = {chat};
    // Written indented: the start's own save rewrites it compact.
    const QByteArray written =
        QJsonDocument::fromJson(historydocument::encode(history)).toJson(QJsonDocument::Indented);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(written);
    file.close();
    const auto saved = [&] {
        QFile current(path);
        return current.open(QIODevice::ReadOnly) && current.readAll() != written;
    };

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, QStringList());
    ASSERT_TRUE(process.waitForStarted());
    // Every start ends in a save.
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() != QProcess::Running || saved(); }, 60000));
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    const bool ended = startedprogram::endsOnSignal(process, GetParam().number, kExitBound);
    ASSERT_TRUE(ended) << "still running after the signal";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const History stored = storedHistory(path);
    ASSERT_EQ(stored.conversations.size(), 1);
    EXPECT_EQ(stored.conversations.first().title, QStringLiteral("信号之前的对话"));
}

// A quit right after the start does not wait for the certificate stores the
// start reads after its first paint, however long they take to read.
TEST(QuitSignals, AQuitRightAfterTheStartDoesNotWaitForTheCertificateStores)
{
    const QString program = QStringLiteral(TAMSEL_BIN_DIR "/Tamsel");
    const QString bundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
    if (!QFileInfo::exists(program) || !QFileInfo::exists(bundle))
        GTEST_SKIP() << "the app or the system's certificate bundle is missing";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A store that takes seconds to read: the bundle many times over.
    const QString store = home.filePath(QStringLiteral("certs"));
    ASSERT_TRUE(QDir().mkpath(store));
    for (int copy = 0; copy < 200; ++copy)
        ASSERT_TRUE(QFile::copy(bundle, store + QStringLiteral("/bundle-%1.pem").arg(copy)));
    QProcessEnvironment environment = startedprogram::environmentIn(home);
    environment.remove(QStringLiteral("SSL_CERT_FILE"));
    environment.insert(QStringLiteral("SSL_CERT_DIR"), store);
    // The start saves as it begins to read the stores, after its first paint.
    const QString path = home.filePath(QStringLiteral("data/Halvex/workspace.json"));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, QStringList());
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() != QProcess::Running || QFileInfo::exists(path); }, 60000));
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    const bool ended = startedprogram::endsOnSignal(process, SIGTERM, kExitBound);
    ASSERT_TRUE(ended) << "still running after the signal";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// Under a session bus that takes the connection and never answers, SIGTERM
// ends the program at once, and the history on disk keeps its conversation.
TEST(QuitSignals, ASignalWhileASilentBusHoldsTheStartEndsTheProgram)
{
    const QString program = QStringLiteral(TAMSEL_BIN_DIR "/Tamsel");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "the app is not built";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Listening is enough: a connection waits in the backlog, never read.
    QLocalServer bus;
    bus.setMaxPendingConnections(16);
    ASSERT_TRUE(bus.listen(home.filePath(QStringLiteral("bus"))));
    const QString path = startedprogram::historyPath(home);
    History history = History::fallback();
    Conversation chat;
    chat.id = QUuid::createUuid();
    chat.title = QStringLiteral("总线之前的对话");
    history.conversations = {chat};
    ASSERT_FALSE(startedprogram::writeHistory(home, history).isEmpty());
    QProcessEnvironment environment = startedprogram::environmentIn(home);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + bus.fullServerName());

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, QStringList());
    ASSERT_TRUE(process.waitForStarted());
    QTest::qWait(3000);
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    const bool ended = startedprogram::endsOnSignal(process, SIGTERM, kExitBound);
    ASSERT_TRUE(ended) << "still running after the signal";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(historydocument::decode(file.readAll()).conversations.value(0).title, QStringLiteral("总线之前的对话"));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalsTest,
                         ::testing::Values(SignalRow{"SIGTERM", SIGTERM}, SignalRow{"SIGINT", SIGINT},
                                           SignalRow{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
