/*
 * Checks how HistoryDiskWriter queues, merges and reports writes, mostly without touching the
 * disk. A RecordingStore stands in for the file store: it blocks the writing thread inside one
 * chosen path, so a test can submit more while that write is under way, then release it, flush and
 * read back the titles in the order they were written. The titles tell the snapshots apart. The
 * last test uses the writer's own store and real folders.
 */
#include "StoreTestSupport.h"
#include "base/FileError.h"
#include "store/HistoryDiskWriter.h"
#include "store/HistoryDocument.h"

#include <QTemporaryDir>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include <cerrno>

using namespace storetest;

namespace {

History historyTitled(const QString& title)
{
    History history;
    Conversation conversation;
    conversation.id = QUuid::createUuid();
    conversation.title = title;
    history.conversations.append(conversation);
    return history;
}

// A document without conversations gives an empty title, since value(0) falls back to a default
// record where at(0) would assert.
QString titleOf(const QByteArray& bytes)
{
    return historydocument::decode(bytes).conversations.value(0).title;
}

// A store that records every write and can hold the writer inside a write
// of one path until released.
class RecordingStore {
public:
    // Call it before the write is submitted. The path is standardized here because the store
    // compares it with the path exactly as the writer hands it over.
    void holdAt(const QString& path)
    {
        std::lock_guard guard(m_lock);
        m_holdPath = HistoryDiskWriter::standardized(path);
    }
    // Also returns if the write was caught before this call, as the flag stays set. It is not
    // cleared again, so one recorder serves for one hold.
    void waitUntilHeld()
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [this] { return m_held; });
    }
    void release()
    {
        std::lock_guard guard(m_lock);
        m_holdPath.clear();
        m_changed.notify_all();
    }
    QStringList titlesWrittenTo(const QString& path)
    {
        std::lock_guard guard(m_lock);
        QStringList titles;
        for (const auto& [written, bytes] : m_writes) {
            if (written == HistoryDiskWriter::standardized(path))
                titles.append(titleOf(bytes));
        }
        return titles;
    }
    HistoryDiskWriter::Store store()
    {
        // The lambda keeps a pointer to the recorder, so the recorder has to outlive the writer:
        // the tests declare it first.
        return [this](const QString& path, const QByteArray& bytes) {
            std::unique_lock guard(m_lock);
            if (path == m_holdPath) {
                m_held = true;
                m_changed.notify_all();
                // Waiting gives up the lock, so the test can still call release(). The write is
                // recorded after that, in the order of completion.
                m_changed.wait(guard, [&] { return m_holdPath != path; });
            }
            m_writes.append({path, bytes});
        };
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    QString m_holdPath;
    bool m_held = false;
    QList<std::pair<QString, QByteArray>> m_writes;
};

TEST(HistoryDiskWriter, WaitingCoalescedWriteTakesTheNewestSnapshot)
{
    QTemporaryDir dir;
    const QString busy = dir.filePath(QStringLiteral("busy.json"));
    const QString file = dir.filePath(QStringLiteral("workspace.json"));
    RecordingStore recorder;
    recorder.holdAt(busy);
    HistoryDiskWriter writer(recorder.store());
    writer.submit(historyTitled(QStringLiteral("busy")), busy, false);
    recorder.waitUntilHeld();  // the queue is busy, so the next writes wait

    const auto first = writer.submit(historyTitled(QStringLiteral("live 1")), file, true);
    // Another spelling of the same file, so it must join the waiting write and not queue a second
    // one.
    const auto second = writer.submit(historyTitled(QStringLiteral("live 2")), dir.path() + QStringLiteral("/./x/../workspace.json"), true);
    EXPECT_EQ(first, second);
    // A save takes the waiting write over; a later coalescing one queues anew.
    const auto saved = writer.submit(historyTitled(QStringLiteral("persist")), file, false);
    EXPECT_EQ(saved, first);
    const auto later = writer.submit(historyTitled(QStringLiteral("live 3")), file, true);
    EXPECT_NE(later, saved);

    recorder.release();
    writer.flush(file);
    EXPECT_TRUE(saved->isFinished());
    EXPECT_TRUE(later->isFinished());
    // Four submits end in two writes: "live 1" and "live 2" were replaced by "persist" before the
    // writer reached them.
    EXPECT_EQ(recorder.titlesWrittenTo(file), (QStringList{QStringLiteral("persist"), QStringLiteral("live 3")}));
}

TEST(HistoryDiskWriter, StartedWriteKeepsItsSnapshot)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("workspace.json"));
    RecordingStore recorder;
    recorder.holdAt(file);
    HistoryDiskWriter writer(recorder.store());
    const auto started = writer.submit(historyTitled(QStringLiteral("first")), file, true);
    recorder.waitUntilHeld();
    // Though both submits may coalesce, the first is already inside the store, so the second needs
    // a write of its own.
    const auto next = writer.submit(historyTitled(QStringLiteral("second")), file, true);
    EXPECT_NE(next, started);
    recorder.release();
    writer.flush(file);
    EXPECT_EQ(recorder.titlesWrittenTo(file), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST(HistoryDiskWriter, FailureReachesTheHandlerAndTheWaiter)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("workspace.json"));
    HistoryDiskWriter writer([](const QString& path, const QByteArray&) { throw FileError(QStringLiteral("write"), path, ENOSPC); });
    std::optional<QString> handled;
    const auto write = writer.submit(History(), file, true, [&](const QString& description) { handled = description; });
    write->wait();
    ASSERT_TRUE(write->error().has_value());
    EXPECT_TRUE(write->error()->contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    // Read without a lock right after wait(), so the handler must have run before the waiter is
    // let go.
    EXPECT_EQ(handled, write->error());
    EXPECT_THROW(writer.write(History(), file), HistoryWriteError);
}

TEST(HistoryDiskWriter, WritesTheDocumentIntoNewFolders)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Halvex/deeper/workspace.json"));
    HistoryDiskWriter writer;
    writer.flush(file);  // nothing pending: returns at once
    const History history = historyTitled(QStringLiteral("对话"));
    writer.write(history, file);
    EXPECT_EQ(readFile(file), historydocument::encode(history));

    // A folder that cannot be made fails the write and leaves no file.
    const QString blocked = dir.filePath(QStringLiteral("plain"));
    // The temporary QFile closes at the end of the statement and leaves a plain file, under which
    // no folder can be made.
    QFile(blocked).open(QIODevice::WriteOnly);
    EXPECT_THROW(writer.write(history, blocked + QStringLiteral("/workspace.json")), HistoryWriteError);
}

}  // namespace
