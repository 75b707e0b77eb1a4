#include "store/HistoryDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// The started program sets its environment (the media backend, and as root
// the web engine's sandbox switch) while it is the only thread: the font set-up
// and the history reader it starts early walk the environment table, which a
// variable added meanwhile may move and free under them.
TEST(StartEnvironment, TheStartedAppChangesItsEnvironmentOnlyBeforeItsFirstThread)
{
    const QString program = QStringLiteral(TAMSEL_BIN_DIR "/Tamsel");
    const QString watch = QStringLiteral(TAMSEL_ENV_WATCH);
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "the app is not built";
    ASSERT_TRUE(QFileInfo::exists(watch)) << watch.toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The variables the app sets itself when they are missing.
    environment.remove(QStringLiteral("QT_MEDIA_BACKEND"));
    environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    const QString log = home.filePath(QStringLiteral("environment-changes.txt"));
    environment.insert(QStringLiteral("TAMSEL_ENV_WATCH_FILE"), log);
    const QString preloaded = environment.value(QStringLiteral("LD_PRELOAD"));
    environment.insert(QStringLiteral("LD_PRELOAD"),
                       preloaded.isEmpty() ? watch : watch + QLatin1Char(':') + preloaded);

    // A history for the early reader to read.
    const QString path = home.filePath(QStringLiteral("data/Halvex/workspace.json"));
    History history = History::fallback();
    Conversation chat;
    chat.id = QUuid::createUuid();
    chat.title = QStringLiteral("环境");
    history.conversations = {chat};
    const QByteArray written = historydocument::encode(history);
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
    // Every start ends in a save: by then the window is up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() != QProcess::Running || saved(); }, 60000));
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(pid_t(process.processId()), SIGTERM), 0);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }

    QFile changes(log);
    const QByteArray lines = changes.open(QIODevice::ReadOnly) ? changes.readAll() : QByteArray();
    EXPECT_TRUE(lines.isEmpty()) << "changed with other threads running (call, name, threads):\n"
                                 << lines.toStdString();
}

}  // namespace
