#include "StartedProgram.h"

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
#include <functional>
#include <sys/stat.h>

namespace {

// A FIFO where the started program reads a file off its main thread, and
// what the start does with the folder around it once it read past it.
struct FifoCase {
    const char* name;
    // Lays the FIFO out in home; true when it could.
    std::function<bool(const QTemporaryDir& home, History& history)> lay;
    // What the start has done with it, when it has; empty when nothing shows.
    std::function<bool(const QTemporaryDir& home)> handled;
};

void PrintTo(const FifoCase& row, std::ostream* out)
{
    *out << row.name;
}

class QuitPastFifos : public ::testing::TestWithParam<FifoCase> {};

bool fifo(const QString& path)
{
    return QDir().mkpath(QFileInfo(path).path()) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

#if defined(__has_feature) && __has_feature(address_sanitizer)
constexpr int kExitBound = 15000;  // the sanitizers' own work at exit
#else
// Within the bound the program's end gives threads still busy.
constexpr int kExitBound = 2000;
#endif

// The started program reads no FIFO it finds where a file should be: its
// start goes on past it, and SIGTERM ends it at once with status 0.
TEST_P(QuitPastFifos, TheStartGoesOnAndTheSignalEndsTheProgramAtOnce)
{
    const QString program = QStringLiteral(TAMSEL_BIN_DIR "/Tamsel");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "the app is not built";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    History history = History::fallback();
    ASSERT_TRUE(GetParam().lay(home, history));
    const QString path = startedprogram::historyPath(home);
    const QByteArray written = startedprogram::writeHistory(home, history);
    ASSERT_FALSE(written.isEmpty());
    const QProcessEnvironment environment = startedprogram::environmentIn(home);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, QStringList());
    ASSERT_TRUE(process.waitForStarted());
    // Every start ends in a save, after its first paint.
    const auto saved = [&] {
        QFile current(path);
        return current.open(QIODevice::ReadOnly) && current.readAll() != written;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() != QProcess::Running || saved(); }, 60000));
    if (GetParam().handled)
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() != QProcess::Running || GetParam().handled(home); }, 30000))
            << "the start did not go past the FIFO";
    // The start's reads off the main thread are under way by now.
    QTest::qWait(1000);
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    const bool ended = startedprogram::endsOnSignal(process, SIGTERM, kExitBound);
    ASSERT_TRUE(ended) << "still running after the signal";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Reads, QuitPastFifos,
    ::testing::Values(
        // What a killed card-less run left, its marker a FIFO: the start removes the folder as one without a marker.
        FifoCase{"LeftRunsMarker",
                 [](const QTemporaryDir& home, History&) {
                     return fifo(home.filePath(QStringLiteral("data/Halvex/ConfinedRuns/left/run.json")));
                 },
                 [](const QTemporaryDir& home) {
                     return !QFileInfo::exists(home.filePath(QStringLiteral("data/Halvex/ConfinedRuns/left")));
                 }},
        // The shown conversation's project lies in a folder whose .git/HEAD is a FIFO (anyone's, in a shared folder).
        FifoCase{"HeadAboveTheShownProject",
                 [](const QTemporaryDir& home, History& history) {
                     const QString project = home.filePath(QStringLiteral("shared/project"));
                     Conversation chat;
                     chat.id = QUuid::createUuid();
                     chat.title = QStringLiteral("项目里的对话");
                     chat.projectFolder = StoredUrl::fromLocalPath(project, true);
                     history.conversations = {chat};
                     history.selected = chat.id;
                     return QDir().mkpath(project) && fifo(home.filePath(QStringLiteral("shared/.git/HEAD")));
                 },
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
