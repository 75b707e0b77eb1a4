#include "GeneratedHistory.h"
#include "StoreTestSupport.h"
#include "store/HistoryDiskWriter.h"
#include "store/HistoryDocument.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace storetest;

namespace {

void pause(long microseconds)
{
    struct timespec delay {microseconds / 1000000, (microseconds % 1000000) * 1000};
    ::nanosleep(&delay, nullptr);
}

// A process killed at any moment of a save leaves either the old or the new
// workspace.json, never a part of one.
TEST(HistoryKill, KilledWriterNeverLeavesATruncatedFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("workspace.json"));
    const History small = generatedHistory(3, 4, 200, 1);
    const History large = generatedHistory(120, 20, 900, 2);
    const QByteArray smallBytes = historydocument::encode(small);
    const QByteArray largeBytes = historydocument::encode(large);
    HistoryDiskWriter::shared().write(small, path);

    std::mt19937 random(20260304);
    std::uniform_int_distribution<long> moment(0, 150000);
    int sawLarge = 0;
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only this thread exists here: a writer of its own, saving in a loop.
            HistoryDiskWriter writer;
            for (bool flip = false;; flip = !flip)
                writer.write(flip ? small : large, path);
        }
        pause(moment(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const QByteArray bytes = readFile(path);
        ASSERT_TRUE(bytes == smallBytes || bytes == largeBytes) << "round " << round << ": " << bytes.size() << " bytes";
        EXPECT_NO_THROW(historydocument::decode(bytes));
        sawLarge += bytes == largeBytes ? 1 : 0;
    }
    RecordProperty("roundsEndingOnTheLargeFile", sawLarge);
    // Kills that landed inside a write leave their hidden temporary file behind.
    const QStringList left = QDir(dir.path()).entryList(QDir::Hidden | QDir::Files);
    RecordProperty("interruptedWrites", int(left.size()) - 1);
}

}  // namespace
