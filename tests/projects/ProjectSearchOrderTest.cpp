/*
 * Checks that a search reading files on several threads reports what a single walk of the folders
 * would. Tree writes 640 small files, and its walk lists them with readdir to give the order the
 * report has to follow. The parameterised test replays that order under the row's limits to build
 * the expected text, then compares it with the report of repeated scans. The last test cancels a
 * scan while it runs and accepts no report or the complete one.
 */
#include "ProjectFixtures.h"

#include "projects/ProjectSearch.h"

#include <QJsonObject>

#include <future>
#include <dirent.h>

using namespace projecttest;

namespace {

// A tree of many small files in several folders: every third one holds the
// query on its second line, every tenth is binary, the rest plain text.
struct Tree {
    Folder folder;
    struct File {
        QString path;
        qint64 size;
        bool text;
        bool match;
    };

    Tree()
    {
        for (int f = 0; f < 4; ++f)
            for (int i = 0; i < 150; ++i)
                add(QStringLiteral("m%1/f%2.txt").arg(f).arg(i), i);
        for (int i = 0; i < 40; ++i)
            add(QStringLiteral("r%1.txt").arg(i), i);
    }

    void add(const QString& path, int i)
    {
        // This check comes first, so a file such as i = 21, though a multiple of three, is binary
        // and holds no query.
        if (i % 10 == 1)
            folder.write(path, QByteArray("bin\0ary\n", 8));
        else
            folder.write(path, i % 3 == 0 ? "line one\nneedle here\n" : "line one\nline two\n");
    }

    // The files in the order one thread walking the folders as they list
    // themselves meets them.
    std::vector<File> walkOrder() const
    {
        std::vector<File> out;
        walk(folder.path(), QString(), out);
        return out;
    }

    // Fills out instead of returning a list, because ASSERT_NE can only be used in a function
    // returning void.
    static void walk(const QString& path, const QString& prefix, std::vector<File>& out)
    {
        // Reads the raw listing, since a sorted one would give a different order from the one
        // under test.
        DIR* stream = ::opendir(QFile::encodeName(path).constData());
        ASSERT_NE(stream, nullptr);
        while (const dirent* entry = ::readdir(stream)) {
            const QString name = QString::fromUtf8(entry->d_name);
            if (name.startsWith(QLatin1Char('.')))
                continue;
            const QString relative = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
            const QFileInfo info(path + QLatin1Char('/') + name);
            if (info.isDir()) {
                // Descends as soon as a folder is met, so its files come before the entries listed
                // after it.
                walk(info.filePath(), relative, out);
                continue;
            }
            QFile file(info.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            out.push_back(File{relative, bytes.size(), !bytes.contains('\0'), bytes.contains("needle")});
        }
        ::closedir(stream);
    }
};

std::optional<QString> scanTree(const Tree& tree, int maxResults, const ProjectSearch::Limits& limits,
                                const std::atomic<bool>& cancelled)
{
    const ProjectSearch::Options options = ProjectSearch::Options::fromArguments(
        QJsonObject{{QStringLiteral("query"), QStringLiteral("needle")},
                    {QStringLiteral("max_results"), maxResults},
                    {QStringLiteral("context_lines"), 0}});
    // With zero context lines each match is a single line, which keeps the expected text easy to
    // build.
    std::vector<ProjectSearch::OpenedRoot> roots;
    roots.push_back({ProjectSearch::openDirectory(tree.folder.path(), {}), tree.folder.path()});
    return ProjectSearch::scan(options, roots, 1, QString(), {}, cancelled, limits);
}

struct OrderRow {
    const char* name;
    int maxResults;
    int bytesAtMatch;  // 0, or the byte limit is the bytes read up to this match (counted from 1)
    friend void PrintTo(const OrderRow& row, std::ostream* out) { *out << row.name; }
};

class SearchOrder : public testing::TestWithParam<OrderRow> {};

// The files are read ahead on several threads; the report must still be the
// one walk order gives, cut where that order meets the limit.
TEST_P(SearchOrder, ReportFollowsWalkOrderUpToTheLimit)
{
    const OrderRow& row = GetParam();
    const Tree tree;
    const std::vector<Tree::File> order = tree.walkOrder();
    ProjectSearch::Limits limits;
    int seen = 0;
    qint64 total = 0;
    for (const Tree::File& file : order) {
        total += file.size;
        // Counting starts at 1, so a row with 0 never matches here and keeps the default byte
        // limit. Bytes of binary files are in the total too.
        if (file.match && ++seen == row.bytesAtMatch)
            limits.bytes = total;
    }
    qint64 bytes = 0;
    int filesRead = 0;
    QString limit;
    QStringList matches;
    for (const Tree::File& file : order) {
        bytes += file.size;
        if (file.text)
            ++filesRead;
        // Checked after the file is counted as read but before its match is added. With the limit
        // at match 25, the report therefore holds 24 matches.
        if (bytes >= limits.bytes) {
            limit = QStringLiteral("扫描上限");
            break;
        }
        if (!file.match)
            continue;
        matches.append(file.path + QStringLiteral(":2\n> 2 | needle here"));
        if (matches.size() == row.maxResults) {
            limit = QStringLiteral("返回数量上限");
            break;
        }
    }
    ASSERT_FALSE(limit.isEmpty()) << "the row must stop the scan part-way";
    const QString expected = (QStringList{QStringLiteral("已检索 %1 个文本文件，返回 %2 处匹配。").arg(filesRead).arg(matches.size()),
                                          QStringLiteral("搜索达到") + limit +
                                              QStringLiteral("。可通过 subdirectory 或更具体的搜索词缩小范围。")} +
                              matches)
                                 .join(QStringLiteral("\n\n"));

    // Thread timing differs from run to run, so one equal report would prove little.
    for (int round = 0; round < 3; ++round) {
        std::atomic<bool> cancelled{false};
        const std::optional<QString> report = scanTree(tree, row.maxResults, limits, cancelled);
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(*report, expected) << "round " << round;
    }
}

// The tree has 193 matching files, 45 in each of the four folders and 13 at the top, so 60 results
// are reached part-way. BytesAtFirstMatch stops with no match to show.
INSTANTIATE_TEST_SUITE_P(Order, SearchOrder,
                         testing::Values(OrderRow{"FirstResult", 1, 0}, OrderRow{"ResultLimit", 60, 0},
                                         OrderRow{"BytesAtAMatch", 60, 25}, OrderRow{"BytesAtFirstMatch", 60, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cancelling while the threads read gives no report, never one cut short.
TEST(SearchOrder, CancelledMidwayGivesNoPartialReport)
{
    const Tree tree;
    ProjectSearch::Limits limits;
    std::atomic<bool> never{false};
    const std::optional<QString> whole = scanTree(tree, 60, limits, never);
    ASSERT_TRUE(whole.has_value());
    for (int round = 0; round < 10; ++round) {
        std::atomic<bool> cancelled{false};
        std::promise<void> started;
        std::future<std::optional<QString>> running = std::async(std::launch::async, [&] {
            started.set_value();
            return scanTree(tree, 60, limits, cancelled);
        });
        // Waits until the thread runs, so the cancel falls around the scan itself and not before
        // the thread exists.
        started.get_future().wait();
        cancelled.store(true);
        ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const std::optional<QString> report = running.get();
        // The scan may finish before it sees the flag; its report then has to be the whole one.
        if (report)
            EXPECT_EQ(*report, *whole) << "round " << round;
    }
}

}  // namespace
