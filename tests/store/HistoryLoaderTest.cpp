/*
 * Checks that loading a large history file gives the same result as decoding its whole bytes in
 * one call. Each case alters one shared encoded history, and historydocument::decode on those
 * bytes sets the expectation: a history or an error message. The same bytes are then written to a
 * folder and loaded twice, first with pages in the cache and then evicted. A decodable case must
 * load as an equal history; the others must be moved aside with the same message and unchanged
 * bytes.
 */
#include "GeneratedHistory.h"
#include "PageCache.h"
#include "base/AtomicFile.h"
#include "base/Json.h"
#include "store/HistoryDocument.h"
#include "store/HistoryLoader.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

using namespace storetest;

namespace {

// Files large enough to be decoded while they are read: the loader gives
// what decoding the whole file's bytes gives, a decode or syntax error
// anywhere included, and keeps an undecodable file aside byte for byte;
// whether the file's pages are all in the page cache (it is decoded through
// a mapping) or not (it is read).
struct LargeFileCase {
    const char* name;
    // Takes its bytes by value, so a case can edit them in place without altering the encoding the
    // other cases start from.
    std::function<QByteArray(QByteArray)> change;
    friend void PrintTo(const LargeFileCase& row, std::ostream* out) { *out << row.name; }
};

class LargeHistoryFile : public testing::TestWithParam<LargeFileCase> {};

TEST_P(LargeHistoryFile, LoadsAsItsWholeBytesDecode)
{
    static const QByteArray encoded = historydocument::encode(generatedHistory(200, 12, 3000, 5));
    const QByteArray bytes = GetParam().change(encoded);
    // 6 << 20 is 6291456 bytes; the check fails if a case becomes too small to exercise decoding
    // during the read.
    ASSERT_GT(bytes.size(), 6 << 20);

    std::optional<History> expected;
    QString expectedProblem;
    try {
        // On a JsonDecodeError expected stays empty, and that alone selects the moved-aside checks
        // below.
        expected = historydocument::decode(bytes);
    } catch (const JsonDecodeError& error) {
        expectedProblem = error.message();
    }

    for (const bool inCache : {true, false}) {
        SCOPED_TRACE(inCache ? "in the page cache" : "read from the disk");
        // The cached pass comes first, so it has already run when the skip ends the test here.
        if (!inCache && evictablePlace().isEmpty())
            GTEST_SKIP() << kNoEvictablePlace;
        const CacheTestFolder dir(!inCache);
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("workspace.json"));
        atomicfile::write(path, bytes);
        if (!inCache)
            ASSERT_TRUE(evicted(path));

        const QDateTime now = QDateTime::fromSecsSinceEpoch(1772600767, Qt::UTC);
        const HistoryLoad load = historyloader::read(path, now);
        if (expected) {
            ASSERT_EQ(load.outcome, HistoryLoad::Outcome::loaded) << load.problem.toStdString();
            EXPECT_TRUE(load.history == *expected);
            EXPECT_EQ(historydocument::encode(load.history), historydocument::encode(*expected));
            continue;
        }
        ASSERT_EQ(load.outcome, HistoryLoad::Outcome::movedAside);
        EXPECT_EQ(load.problem, expectedProblem);
        EXPECT_FALSE(QFile::exists(path));
        QFile kept(load.keptCopy);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LargeHistoryFile,
    testing::Values(
        LargeFileCase{"asWritten", [](QByteArray bytes) { return bytes; }},
        LargeFileCase{"withByteOrderMarkAndSpace", [](QByteArray bytes) { return "\xef\xbb\xbf \n" + bytes + "\n\n"; }},
        LargeFileCase{"spaceAroundEveryComma", [](QByteArray bytes) { return bytes.replace(",\"", " ,\n  \""); }},
        LargeFileCase{"cutShort", [](QByteArray bytes) { return bytes.left(bytes.size() - 100); }},
        LargeFileCase{"syntaxErrorAtTheEnd", [](QByteArray bytes) { return bytes.insert(bytes.size() - 1, ",]"); }},
        LargeFileCase{"decodeErrorInTheLastConversation",
                      [](QByteArray bytes) {
                          // The key with its quotes and colon is 11 bytes, so at is the first byte
                          // of the value. In "fromUser":true, the four bytes up to the comma would
                          // become the string "no": still valid JSON, but of the wrong type.
                          const qsizetype at = bytes.lastIndexOf("\"fromUser\":") + 11;
                          const qsizetype end = bytes.indexOf(',', at);
                          return bytes.replace(at, end - at, "\"no\"");
                      }},
        LargeFileCase{"repeatedRootKeyAtTheEnd",
                      [](QByteArray bytes) { return bytes.insert(bytes.size() - 1, ",\"conversations\":[]"); }}),
    [](const testing::TestParamInfo<LargeFileCase>& info) { return std::string(info.param.name); });

}  // namespace
