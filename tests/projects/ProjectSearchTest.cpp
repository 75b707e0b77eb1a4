/*
 * Checks project text search from its JSON arguments to the finished report. One helper goes
 * through perform, which also picks the folders, asks for approval and throws on refusal; the
 * other opens a folder and calls scan directly, so that a test can set its own limits. Expected
 * texts are spelled out, so the wording, the line numbers and the notice naming a limit are part
 * of what is checked.
 */
#include "ProjectFixtures.h"

#include "projects/ProjectSearch.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace projecttest;

namespace {

// Blocks until the task ends and lets its exceptions through, which the tests of declined and
// failed searches rely on.
QString search(const QJsonObject& arguments, const QStringList& directories, Access mode, Approvals& approvals)
{
    return async::runBlocking(ProjectSearch::perform(arguments, directories, mode, approvals.callback()));
}

// Skips the choice of folders and the approval. The cancel flag stays false, so the result is
// dereferenced as a report that is present.
QString scanWith(const Folder& folder, const QJsonObject& arguments, const ProjectSearch::Limits& limits)
{
    const ProjectSearch::Options options = ProjectSearch::Options::fromArguments(arguments);
    std::vector<ProjectSearch::OpenedRoot> roots;
    roots.push_back({ProjectSearch::openDirectory(folder.path(), {}), folder.path()});
    std::atomic<bool> cancelled{false};
    return *ProjectSearch::scan(options, roots, 1, QString(), {}, cancelled, limits);
}

struct ArgumentRow {
    const char* name;
    const char* json;
    const char* error;
    // GoogleTest finds this overload and prints the row's name instead of the raw bytes of the
    // struct.
    friend void PrintTo(const ArgumentRow& row, std::ostream* out) { *out << row.name; }
};

class SearchArguments : public testing::TestWithParam<ArgumentRow> {};

TEST_P(SearchArguments, AreRefusedWithTheirMessage)
{
    const QJsonObject arguments = QJsonDocument::fromJson(GetParam().json).object();
    // messageOf is given a task, so the plain call that throws is wrapped in a coroutine.
    EXPECT_EQ(messageOf([](QJsonObject a) -> QCoro::Task<> {
                  ProjectSearch::Options::fromArguments(a);
                  co_return;
              }(arguments)),
              QString::fromUtf8(GetParam().error));
}

// These rows run only the argument parser, so no folder has to exist. LineSeparator sends U+2028
// through a JSON escape: it breaks a line without being a newline character, and is refused like
// one. Accepted sits at both range ends, 60 results and 0 context lines, and expects the text
// messageOf gives when nothing is thrown.
INSTANTIATE_TEST_SUITE_P(
    Checks, SearchArguments,
    testing::Values(
        ArgumentRow{"NoQuery", "{}", "搜索词须为 512 字节以内的非空单行文本。"},
        ArgumentRow{"BlankQuery", R"({"query":"   "})", "搜索词须为 512 字节以内的非空单行文本。"},
        ArgumentRow{"LineSeparator", "{\"query\":\"a\\u2028b\"}", "搜索词须为 512 字节以内的非空单行文本。"},
        ArgumentRow{"NullPattern", R"({"query":"a","file_pattern":null})", "请提供有效的文件名匹配模式。"},
        ArgumentRow{"PatternWithSlash", R"({"query":"a","file_pattern":"src/*.c"})", "请提供有效的文件名匹配模式。"},
        ArgumentRow{"TextAsBoolean", R"({"query":"a","case_sensitive":"yes"})", "请检查项目搜索参数的类型。"},
        ArgumentRow{"ParentFolder", R"({"query":"a","subdirectory":"../x"})", "请使用所选项目内的普通相对子目录。"},
        ArgumentRow{"Absolute", R"({"query":"a","subdirectory":"/etc"})", "请使用所选项目内的普通相对子目录。"},
        ArgumentRow{"Home", R"({"query":"a","subdirectory":"~/x"})", "请使用所选项目内的普通相对子目录。"},
        ArgumentRow{"Hidden", R"({"query":"a","subdirectory":".git/hooks"})", "请使用所选项目内的普通相对子目录。"},
        ArgumentRow{"Dependencies", R"({"query":"a","subdirectory":"node_modules/pkg"})", "请使用所选项目内的普通相对子目录。"},
        ArgumentRow{"TooManyResults", R"({"query":"a","max_results":61})", "max_results 应在 1–60 之间，context_lines 应在 0–3 之间。"},
        ArgumentRow{"NegativeContext", R"({"query":"a","context_lines":-1})", "max_results 应在 1–60 之间，context_lines 应在 0–3 之间。"},
        ArgumentRow{"Accepted", R"({"query":"a","max_results":60,"context_lines":0,"subdirectory":"./src//lib/"})", "<no error>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchArguments, QueryOf512BytesAndSubdirectoryComponents)
{
    QJsonObject arguments{{QStringLiteral("query"), QString(512, QLatin1Char('q'))},
                          {QStringLiteral("subdirectory"), QStringLiteral("./src//lib/")}};
    // The "." component and the empty ones from doubled or trailing slashes drop out, leaving two
    // names.
    EXPECT_EQ(ProjectSearch::Options::fromArguments(arguments).path, (QStringList{"src", "lib"}));
    // One byte per letter, so 512 letters fill the limit exactly and 513 go past it.
    arguments.insert(QStringLiteral("query"), QString(513, QLatin1Char('q')));
    EXPECT_THROW(ProjectSearch::Options::fromArguments(arguments), WorkspaceError);
}

TEST(ProjectSearchScan, MatchBlocksWithContextAndExcerpts)
{
    Folder project;
    project.write(QStringLiteral("src/app/x.c"), "one\r\ntwo needle\r\nthree\fneedle four\n");
    // A single line of 1000 characters, with the match starting after the first 500.
    project.write(QStringLiteral("long.txt"), QString(QString(500, QLatin1Char('a')) + QStringLiteral("needle") +
                                                      QString(494, QLatin1Char('b'))).toUtf8());
    // Fits the *.txt pattern of the second search, but the escape byte keeps it from counting as
    // text, so that report names one file.
    project.write(QStringLiteral("binary.txt"), QByteArray("needle\x1b", 7));
    project.write(QStringLiteral("ID_RSA"), "needle");
    project.write(QStringLiteral("notes.PDF"), "needle");
    project.write(QStringLiteral(".hidden/x.c"), "needle");
    project.write(QStringLiteral("node_modules/x.c"), "needle");
    project.link(project.path(QStringLiteral("src/app/x.c")), QStringLiteral("link.c"));
    Approvals approvals;
    const QString report = search(QJsonObject{{QStringLiteral("query"), QStringLiteral("needle")},
                                              {QStringLiteral("subdirectory"), QStringLiteral("src")}},
                                  {project.path()}, Access::full, approvals);
    EXPECT_EQ(report, QStringLiteral("已检索 1 个文本文件，返回 2 处匹配。\n\n"
                                     "src/app/x.c:2\n  1 | one\n> 2 | two needle\n  3 | three\n\n"
                                     "src/app/x.c:4\n  3 | three\n> 4 | needle four\n  5 | "));

    const QString whole = search(QJsonObject{{QStringLiteral("query"), QStringLiteral("needle")},
                                             {QStringLiteral("file_pattern"), QStringLiteral("*.txt")},
                                             {QStringLiteral("context_lines"), 0}},
                                 {project.path()}, Access::full, approvals);
    EXPECT_TRUE(whole.startsWith(QStringLiteral("已检索 1 个文本文件，返回 1 处匹配。"))) << whole.toStdString();
    // The excerpt keeps 70 characters before the match, the 6 of the match and 284 after it, 360
    // in all. The ellipses mark text cut off at both ends.
    EXPECT_TRUE(whole.endsWith(QStringLiteral("long.txt:1\n> 1 | …") + QString(70, QLatin1Char('a')) +
                               QStringLiteral("needle") + QString(284, QLatin1Char('b')) + QStringLiteral("…")))
        << whole.toStdString();
}

TEST(ProjectSearchScan, NamesAndBytesDecideWhatIsRead)
{
    Folder project;
    project.write(QStringLiteral("répertoire/café.txt"), QStringLiteral("déjà needle\n").toUtf8());
    // This file and the next two are ruled out by folder name, file name or extension. Their mixed
    // case shows that the comparison ignores case.
    project.write(QStringLiteral("Build/x.c"), "needle");
    project.write(QStringLiteral("Ünicode/Secrets.JSON"), "needle");
    project.write(QStringLiteral("keys.PEM"), "needle");
    // From here on the bytes decide. Invalid UTF-8, the control byte 0x01 and a vertical tab each
    // rule a file out, while tab, form feed and CRLF are accepted. With the accented file, that
    // makes two files read out of eight.
    project.write(QStringLiteral("invalid.txt"), QByteArray("needle \xff\xfe\n"));
    project.write(QStringLiteral("control.txt"), QByteArray("needle \x01\n"));
    project.write(QStringLiteral("tabs.txt"), QByteArray("\tneedle\x0b\n"));
    project.write(QStringLiteral("allowed.txt"), QByteArray("\tneedle\f\r\n"));
    const QString report = scanWith(project, QJsonObject{{QStringLiteral("query"), QStringLiteral("needle")}}, {});
    EXPECT_TRUE(report.startsWith(QStringLiteral("已检索 2 个文本文件，返回 2 处匹配。"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("répertoire/café.txt:1\n> 1 | déjà needle"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("allowed.txt:1"))) << report.toStdString();
}

struct LimitRow {
    const char* name;
    int files;
    ProjectSearch::Limits limits;
    // Held as text and turned into a number when the arguments are built.
    const char* maxResults;
    const char* limit;  // the limit named in the report
    friend void PrintTo(const LimitRow& row, std::ostream* out) { *out << row.name; }
};

class SearchLimits : public testing::TestWithParam<LimitRow> {};

TEST_P(SearchLimits, NameTheLimitThatStoppedTheSearch)
{
    const LimitRow& row = GetParam();
    Folder project;
    // Each file is 12 bytes long and holds one match, which is what the byte and result limits in
    // the rows are measured against.
    for (int i = 0; i < row.files; ++i)
        project.write(QStringLiteral("f%1.txt").arg(i), "needle here\n");
    const QString report =
        scanWith(project, QJsonObject{{QStringLiteral("query"), QStringLiteral("needle")},
                                      {QStringLiteral("max_results"), QString::fromLatin1(row.maxResults).toInt()}},
                 row.limits);
    EXPECT_TRUE(report.contains(QStringLiteral("\n\n搜索达到") + QString::fromUtf8(row.limit) +
                                QStringLiteral("。可通过 subdirectory 或更具体的搜索词缩小范围。")))
        << report.toStdString();
}

// Lets a row lower one limit and keep the others high, so the limit named in the report can only
// be the lowered one.
ProjectSearch::Limits limits(qint64 entries, qint64 bytes, double seconds, qint64 output)
{
    ProjectSearch::Limits l;
    l.entries = entries;
    l.bytes = bytes;
    l.seconds = seconds;
    l.outputBytes = output;
    return l;
}

// ExactlyMaxResults has three files and asks for three results: the limit is named even though no
// match was left out. Bytes stops at 24, which the second 12-byte file reaches. Time allows zero
// seconds, so it has run out as soon as it is checked.
INSTANTIATE_TEST_SUITE_P(
    Limits, SearchLimits,
    testing::Values(LimitRow{"ExactlyMaxResults", 3, ProjectSearch::Limits{}, "3", "返回数量上限"},
                    LimitRow{"Output", 30, limits(16000, 41943040, 6, 100), "60", "输出上限"},
                    LimitRow{"Entries", 30, limits(10, 41943040, 6, 24000), "60", "扫描上限"},
                    LimitRow{"Bytes", 30, limits(16000, 24, 6, 24000), "60", "扫描上限"},
                    LimitRow{"Time", 3, limits(16000, 41943040, 0, 24000), "60", "时间上限"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchLimits, SixteenThousandEntriesStopTheRealScan)
{
    Folder project;
    // The files are left empty on purpose: the entry limit and the byte limit share one wording in
    // the report, and with no bytes to read only the entries can trigger it.
    for (int i = 0; i < 16001; ++i)
        QFile(project.path(QStringLiteral("e%1").arg(i))).open(QIODevice::WriteOnly);
    const QString report = scanWith(project, QJsonObject{{QStringLiteral("query"), QStringLiteral("x")}}, {});
    EXPECT_TRUE(report.contains(QStringLiteral("搜索达到扫描上限"))) << report.left(200).toStdString();
}

TEST(SearchLimits, LargeAndDeepItemsAreCountedAsSkipped)
{
    Folder project;
    // 524288 bytes is the largest size still read; one byte more and the file is skipped.
    project.write(QStringLiteral("exact.txt"), QByteArray(524288, 'a'));
    project.write(QStringLiteral("over.txt"), QByteArray(524289, 'a'));
    QString deep;
    // Forty-nine nested folders go past the depth limit and add one to the skipped count. With
    // over.txt that makes the two in the report.
    for (int i = 0; i < 49; ++i)
        deep += QStringLiteral("d/");
    project.mkdir(deep);
    const QString report = scanWith(project, QJsonObject{{QStringLiteral("query"), QStringLiteral("zzz")}}, {});
    EXPECT_EQ(report, QStringLiteral("已检索 1 个文本文件，返回 0 处匹配。\n\n跳过 2 个无法读取、过深或过大的项目项。"));
}

TEST(ProjectSearchRoots, ApprovalByModeAndScope)
{
    Folder area;
    area.write(QStringLiteral("proj/a.txt"), "needle");
    area.write(QStringLiteral("proj/sub/b.txt"), "needle");
    // The name begins with that of the source folder, so comparing paths as plain text would take
    // proj2 for a part of proj.
    area.write(QStringLiteral("proj2/c.txt"), "needle");
    const QStringList sources{area.path(QStringLiteral("proj"))};
    const QJsonObject inside{{QStringLiteral("query"), QStringLiteral("needle")},
                             {QStringLiteral("path"), area.path(QStringLiteral("proj/sub"))}};
    const QJsonObject sibling{{QStringLiteral("query"), QStringLiteral("needle")},
                              {QStringLiteral("path"), area.path(QStringLiteral("proj2"))}};
    Approvals approvals;
    search(inside, sources, Access::scoped, approvals);
    EXPECT_TRUE(approvals.asked.isEmpty());
    // Scoped access asks only when the folder lies outside the sources, so this is the first
    // question.
    search(sibling, sources, Access::scoped, approvals);
    ASSERT_EQ(approvals.asked.size(), 1);
    EXPECT_EQ(approvals.asked.at(0).action, QStringLiteral("搜索项目文本并将匹配交给模型"));
    EXPECT_EQ(approvals.asked.at(0).target, area.path(QStringLiteral("proj2")) + QStringLiteral("\n查找 needle"));
    EXPECT_EQ(approvals.asked.at(0).icon, QStringLiteral("magnifyingglass"));
    search(sibling, sources, Access::full, approvals);
    search(inside, sources, Access::ask, approvals);
    // Full access asked nothing for the sibling, while ask mode did so even inside a source, which
    // brings the count from one to two.
    EXPECT_EQ(approvals.asked.size(), 2);

    // A declined approval ends the search with its own exception and not with an empty report.
    approvals.allow = false;
    EXPECT_THROW(search(sibling, sources, Access::ask, approvals), ApprovalDeclined);

    // path and source_folder exclude each other, even when both point to valid places.
    QJsonObject both = inside;
    both.insert(QStringLiteral("source_folder"), sources.first());
    EXPECT_EQ(messageOf(ProjectSearch::perform(both, sources, Access::full, approvals.callback())),
              QStringLiteral("请指定有效 path，或使用 source_folder。"));
    // source_folder is compared with the listed paths as written, so a trailing slash is enough to
    // be refused.
    const QJsonObject slash{{QStringLiteral("query"), QStringLiteral("needle")},
                            {QStringLiteral("source_folder"), sources.first() + QLatin1Char('/')}};
    EXPECT_EQ(messageOf(ProjectSearch::perform(slash, sources, Access::full, approvals.callback())),
              QStringLiteral("source_folder 必须是当前聊天的一个完整源文件夹路径。"));
    // The folder exists and lies inside a source, and access is full; its name alone gets it
    // refused.
    area.mkdir(QStringLiteral("proj/build"));
    const QJsonObject build{{QStringLiteral("query"), QStringLiteral("needle")},
                            {QStringLiteral("path"), area.path(QStringLiteral("proj/build"))}};
    EXPECT_EQ(messageOf(ProjectSearch::perform(build, sources, Access::full, approvals.callback())),
              QStringLiteral("无法搜索隐藏、凭据或构建目录。"));
    // With neither a path nor a source folder there is nothing to search, which is an error and
    // not an empty report.
    EXPECT_EQ(messageOf(ProjectSearch::perform(QJsonObject{{QStringLiteral("query"), QStringLiteral("x")}}, {},
                                               Access::full, approvals.callback())),
              QStringLiteral("请传入 path 或选择要检索的项目文件夹。"));
}

TEST(ProjectSearchRoots, MissingFoldersAndLinkedSubdirectories)
{
    Folder area;
    area.write(QStringLiteral("one/a.txt"), "needle");
    area.link(area.path(QStringLiteral("one")), QStringLiteral("two/linked"));
    Approvals approvals;
    // A folder that is missing does not fail the search: the other one is still read, and the
    // missing one is listed at the end.
    const QStringList sources{area.path(QStringLiteral("one")), area.path(QStringLiteral("gone"))};
    const QString report = search(QJsonObject{{QStringLiteral("query"), QStringLiteral("needle")}}, sources, Access::full, approvals);
    EXPECT_TRUE(report.contains(area.path(QStringLiteral("one/a.txt:1"))));  // two folders: absolute paths
    EXPECT_TRUE(report.endsWith(QStringLiteral("\n无法检索以下目录：\n") + area.path(QStringLiteral("gone"))));
    // The link leads to a readable folder, yet a subdirectory reached through a link is refused.
    EXPECT_EQ(messageOf(ProjectSearch::perform(QJsonObject{{QStringLiteral("query"), QStringLiteral("needle")},
                                                           {QStringLiteral("subdirectory"), QStringLiteral("linked")}},
                                               {area.path(QStringLiteral("two"))}, Access::full, approvals.callback())),
              QStringLiteral("项目子目录不存在、是符号链接或无法访问。"));
}

TEST(ProjectSearchRoots, CancelledSearchGivesNoReport)
{
    Folder project;
    project.write(QStringLiteral("a.txt"), "needle");
    CancellationToken token;
    // Cancelled before the search begins. perform throws here, whereas scan signals a cancel by
    // returning no value.
    token.cancel();
    Approvals approvals;
    EXPECT_THROW(async::runBlocking(ProjectSearch::perform(QJsonObject{{QStringLiteral("query"), QStringLiteral("needle")}},
                                                           {project.path()}, Access::full, approvals.callback(), token)),
                 Cancelled);
}

}  // namespace
