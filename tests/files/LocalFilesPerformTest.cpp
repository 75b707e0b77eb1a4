/*
 * Drives LocalFiles::perform, the entry that takes a tool name with JSON arguments, through
 * argument checks, the question to the user and the work on the disk. The fixture sets up a work
 * folder, which calls are bound to, beside an outside folder, and its callbacks write each
 * question, write and move into a shared Calls record. run() reduces a call to one string, with
 * "!" before an error, so that tests can compare result, questions and disk. Tables cover when a
 * question is asked, what its card says and what may be learned before the answer. The last test
 * runs itself again as an unprivileged user when started as root.
 */
#include "FileTestSupport.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "files/FileAccessDenied.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFiles.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace filetest;

namespace {

// What the callbacks saw during one call.
struct Calls {
    QStringList asked;  // "approve|action|target|icon" or "authorize|action|paths|target|icon"
    QStringList writes;
    QStringList moves;
    bool decline = false;
    std::function<void()> whileAsking;
};

// The parameters are taken by value because this is a coroutine: its frame then owns the record
// and the strings and does not depend on the lambda that called it.
QCoro::Task<> recordApproval(std::shared_ptr<Calls> calls, QString entry, QString action)
{
    // Recorded before anything can throw, so a declined question still counts as asked.
    calls->asked.append(entry);
    // Runs between the question and the answer, the moment at which a test can change the disk
    // behind perform's back.
    if (calls->whileAsking)
        calls->whileAsking();
    // The exception carries the action, which is how the card's title gets into the refusal the
    // tests expect.
    if (calls->decline)
        throw ApprovalDeclined(action);
    co_return;
}

// The arguments of one perform call. The defaults stand for full access with no bound folder, no
// projects and no delivered files, so a test sets only what it is about.
struct Call {
    QString tool;
    QJsonObject arguments;
    Access mode = Access::full;
    std::optional<QString> directory;
    QStringList projects;
    QSet<QString> delivered;
    bool withAuthorize = true;
    CancellationToken cancellation = CancellationToken::none();
};

// Text that is no JSON object, the empty text included, gives empty arguments, which lets a test
// fill them in afterwards.
QJsonObject json(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

}  // namespace

// Base of all tests below. work and outside are siblings, so "../outside" from a path in work
// leaves the bound folder without leaving the temporary one.
class PerformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Expected texts are built from this root and compared with paths perform reports, so the
        // root has to be in resolved form itself.
        m_root = LocalFiles::resolved(m_dir.path());
        QDir().mkpath(at("work"));
        QDir().mkpath(at("outside"));
    }
    QString at(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }
    QString at(const char* relative) const { return at(QString::fromUtf8(relative)); }

    // The result text, or the error message prefixed with "!".
    QString run(const Call& call)
    {
        // The callbacks hold their own share of the record, so it lives as long as any of them
        // does.
        auto calls = m_calls;
        // An absent previous text is recorded as "<new>", which keeps a newly created file apart
        // from one that was empty before.
        LocalFiles::WriteCallback onWrite = [calls](QString file, std::optional<QString> previous, QString content) {
            calls->writes.append(file + QLatin1Char('|') + previous.value_or(QStringLiteral("<new>")) + QLatin1Char('|') + content);
        };
        LocalFiles::MoveCallback onMove = [calls](QString source, QString destination) {
            calls->moves.append(source + QStringLiteral(" -> ") + destination);
        };
        // Stays empty unless the call wants it; perform then puts the question through approve, as
        // the write cards below show.
        LocalFiles::AuthorizePathsCallback authorize;
        if (call.withAuthorize)
            authorize = [calls](QString action, QStringList paths, QString target, QString icon) {
                return recordApproval(calls, QStringList{QStringLiteral("authorize"), action, paths.join(u','), target, icon}.join(u'|'), action);
            };
        ApproveCallback approve = [calls](QString action, QString target, QString icon) {
            return recordApproval(calls, QStringList{QStringLiteral("approve"), action, target, icon}.join(u'|'), action);
        };
        try {
            return async::runBlocking(LocalFiles::perform(call.tool, call.arguments, call.directory, call.projects, call.mode,
                                                          call.delivered, onWrite, onMove, authorize, approve, call.cancellation));
        } catch (const UserFacingError& error) {
            // Declines and refused access arrive here too, since both are expected below as "!"
            // texts. Other exceptions pass through and fail the test.
            return QLatin1Char('!') + error.message();
        } catch (const Cancelled&) {
            return QStringLiteral("!cancelled");
        }
    }
    Call inWork(const QString& tool, const QString& arguments, Access mode = Access::full) const
    {
        Call call;
        call.tool = tool;
        call.arguments = json(arguments);
        call.mode = mode;
        call.directory = at("work");
        return call;
    }
    // The first word of the only question asked, or "none".
    QString askedBy() const
    {
        if (m_calls->asked.isEmpty())
            return QStringLiteral("none");
        // "several" keeps a call that asks twice from passing as one that asks once.
        return m_calls->asked.size() == 1 ? m_calls->asked[0].section(u'|', 0, 0) : QStringLiteral("several");
    }

    TempHome m_home;
    QTemporaryDir m_dir;
    QString m_root;
    std::shared_ptr<Calls> m_calls = std::make_shared<Calls>();
};

TEST_F(PerformTest, RefusesBadArgumentsBeforeAsking)
{
    writeAll(at("work/a.txt"), "A");
    makeLink(at("nowhere"), at("work/dangling"));
    // Tool names are matched with their case. A path that is present but no text is an error even
    // beside a valid file_path, so the second name is no way round a bad first one. One to eight
    // paths are allowed, which the empty list and the list of nine miss on either side; a NUL in
    // the content makes it no plain text.
    const struct {
        const char* tool;
        const char* arguments;
        QString message;
    } rows[] = {
        {"Read_Text_File", R"({"path":"a.txt"})", QStringLiteral("未知的文件操作。")},
        {"read_text_file", R"({"path":5,"file_path":"a.txt"})", QStringLiteral("请提供有效的本机文件路径。")},
        {"read_text_file", R"({"path":"a.txt","base":"Desktop"})", QStringLiteral("无法识别文件位置。")},
        {"read_multiple_files", R"({"paths":[]})", QStringLiteral("paths 应包含 1–8 个文件路径，line_numbers 应为布尔值。")},
        {"read_multiple_files", R"({"paths":["a","b","c","d","e","f","g","h","i"]})",
         QStringLiteral("paths 应包含 1–8 个文件路径，line_numbers 应为布尔值。")},
        {"read_multiple_files", R"({"paths":["a.txt"],"line_numbers":"yes"})",
         QStringLiteral("paths 应包含 1–8 个文件路径，line_numbers 应为布尔值。")},
        {"read_multiple_files", R"({"paths":["a.txt","dangling"]})",
         QStringLiteral("无法验证批量读取的全部路径，请核对文件路径和访问权限。")},
        {"write_text_file", R"({"path":"b.txt"})", QStringLiteral("写入内容应为 1 MB 以内的纯文本。")},
        {"write_text_file", R"({"path":"b.txt","content":"a\u0000"})", QStringLiteral("写入内容应为 1 MB 以内的纯文本。")},
        {"edit_text_file", R"({"path":"a.txt","edits":[]})", QStringLiteral("请提供非空 edits 数组，或单独提供 old_text 和 new_text。")},
    };
    for (const auto& row : rows) {
        m_calls->asked.clear();
        // Ask mode would put a question for a valid call, so "none" below shows that the arguments
        // were checked first.
        EXPECT_EQ(run(inWork(QString::fromLatin1(row.tool), QString::fromUtf8(row.arguments), Access::ask)), QLatin1Char('!') + row.message)
            << row.arguments;
        EXPECT_EQ(askedBy(), QStringLiteral("none")) << row.arguments;
    }
    // With path absent, file_path is accepted in its place, and the header shows the absolute path
    // made from the bound folder.
    EXPECT_EQ(run(inWork(QStringLiteral("read_text_file"), QStringLiteral(R"({"file_path":"a.txt"})"))),
              QStringLiteral("文件：") + at("work/a.txt") + QStringLiteral("\nA"));
    // Eight paths, the most one call may name, are all read.
    const QString eight =
        run(inWork(QStringLiteral("read_multiple_files"),
                   QStringLiteral(R"({"paths":["a.txt","a.txt","a.txt","a.txt","a.txt","a.txt","a.txt","a.txt"]})")));
    // Repeated paths are not merged: the same file is read and headed eight times.
    EXPECT_EQ(eight.count(QStringLiteral("文件：") + at("work/a.txt")), 8) << eight.toStdString();
}

namespace {

struct AskRow {
    const char* name;
    Access mode;
    const char* tool;
    const char* arguments;  // relative paths are taken in <root>/work
    bool projectIsWork;     // the bound folder is also a project folder
    bool deliveredOutside;  // outside/delivered.txt was delivered earlier
    const char* expected;   // "none", "approve" or "authorize"
    friend void PrintTo(const AskRow& row, std::ostream* out) { *out << row.name; }
};

}  // namespace

// Takes the PerformTest fixture and adds the row through WithParamInterface, because TestWithParam
// would bring a second ::testing::Test base.
class PerformAskTest : public PerformTest, public ::testing::WithParamInterface<AskRow> {};

TEST_P(PerformAskTest, AsksAsTheAccessModeRequires)
{
    const AskRow& row = GetParam();
    // Each row gets the same disk, whichever entries it uses, so rows differ only in mode, tool,
    // arguments and the two flags.
    writeAll(at("work/a.txt"), "A");
    writeAll(at("work/.env"), "KEY=1");
    writeAll(at("outside/delivered.txt"), "D");
    writeAll(at("outside/secret.txt"), "S");
    makeLink(at("outside"), at("work/escape"));
    makeLink(at("nowhere"), at("work/dangling"));
    // A harmless name for the credential file: the decision has to look at where the link leads.
    makeLink(at("work/.env"), at("work/notes"));
    writeAll(at("work/twice.txt"), "T");
    // Hard links work only within one file system, which holds here as work and outside share a
    // root.
    ASSERT_EQ(::link(QFile::encodeName(at("outside/secret.txt")).constData(), QFile::encodeName(at("work/hard.txt")).constData()), 0);
    // Both names lie in work, yet the link count of two is the same as for hard.txt and does not
    // tell where the other name is.
    ASSERT_EQ(::link(QFile::encodeName(at("work/twice.txt")).constData(), QFile::encodeName(at("work/twice2.txt")).constData()), 0);
    makeLink(at("work/hard.txt"), at("work/soft"));
    QString arguments = QString::fromUtf8(row.arguments);
    // The rows are built before any fixture exists, so they write @root for a folder whose name is
    // known only now.
    arguments.replace(QStringLiteral("@root"), m_root);
    Call call = inWork(QString::fromLatin1(row.tool), arguments, row.mode);
    if (row.projectIsWork)
        call.projects = {at("work")};
    if (row.deliveredOutside)
        call.delivered = {at("outside/delivered.txt")};
    // The result is dropped on purpose: some rows end in an error, and only the question counts
    // here.
    run(call);
    EXPECT_EQ(askedBy(), QString::fromLatin1(row.expected)) << m_calls->asked.join(u'\n').toStdString();
}

// In scoped mode a read inside work needs no question unless the file is a credential, has more
// than one hard link or really lies outside. A delivered file may be read and replaced without
// one, but its folder may not be listed. Changing an existing file in work asks unless work is a
// project; new files and copies that stay inside do not. Trashing and moving ask even in a
// project. A path that cannot be resolved, such as one below a dangling link, goes to approve,
// which takes no list of paths.
INSTANTIATE_TEST_SUITE_P(
    Files, PerformAskTest,
    ::testing::Values(
        AskRow{"FullNeverAsks", Access::full, "read_text_file", R"({"path":"@root/outside/secret.txt"})", false, false, "none"},
        AskRow{"AskAlwaysAsksWithPaths", Access::ask, "read_text_file", R"({"path":"a.txt"})", false, false, "authorize"},
        AskRow{"ScopedReadInside", Access::scoped, "read_text_file", R"({"path":"a.txt"})", false, false, "none"},
        AskRow{"ScopedReadCredentialInside", Access::scoped, "read_text_file", R"({"path":".env"})", false, false, "authorize"},
        AskRow{"ScopedReadCredentialThroughLink", Access::scoped, "read_text_file", R"({"path":"notes"})", false, false,
               "authorize"},
        // A hard link may be a second name of any file on the disk.
        AskRow{"ScopedReadHardLinkToOutside", Access::scoped, "read_text_file", R"({"path":"hard.txt"})", false, false,
               "authorize"},
        AskRow{"ScopedReadHardLinkedInside", Access::scoped, "read_text_file", R"({"path":"twice.txt"})", false, false,
               "authorize"},
        // The link count is read of the file a symbolic link names, not of the link.
        AskRow{"ScopedReadLinkToAHardLink", Access::scoped, "read_text_file", R"({"path":"soft"})", false, false, "authorize"},
        AskRow{"ScopedCopyHardLink", Access::scoped, "copy_item", R"({"path":"hard.txt","destination":"b.txt"})", false, false,
               "authorize"},
        AskRow{"ScopedEditHardLinkInProject", Access::scoped, "edit_text_file",
               R"({"path":"hard.txt","old_text":"S","new_text":"B"})", true, false, "authorize"},
        AskRow{"ScopedReadOutside", Access::scoped, "read_text_file", R"({"path":"@root/outside/secret.txt"})", false, false,
               "authorize"},
        AskRow{"ScopedReadThroughEscapingLink", Access::scoped, "read_text_file", R"({"path":"escape/secret.txt"})", false, false,
               "authorize"},
        AskRow{"ScopedDotDotOutOfTheBase", Access::scoped, "read_text_file", R"({"path":"../outside/secret.txt"})", false, false,
               "authorize"},
        AskRow{"ScopedReadDelivered", Access::scoped, "read_text_file", R"({"path":"@root/outside/delivered.txt"})", false, true,
               "none"},
        AskRow{"ScopedListDeliveredFolder", Access::scoped, "list_directory", R"({"path":"@root/outside"})", false, true,
               "authorize"},
        AskRow{"ScopedReplaceInsideAsks", Access::scoped, "write_text_file",
               R"({"path":"a.txt","content":"x","replace_existing":true})", false, false, "authorize"},
        AskRow{"ScopedReplaceInProject", Access::scoped, "write_text_file",
               R"({"path":"a.txt","content":"x","replace_existing":true})", true, false, "none"},
        AskRow{"ScopedReplaceDelivered", Access::scoped, "write_text_file",
               R"({"path":"@root/outside/delivered.txt","content":"x","replace_existing":true})", false, true, "none"},
        AskRow{"ScopedNewFileInside", Access::scoped, "write_text_file", R"({"path":"new.txt","content":"x"})", false, false, "none"},
        AskRow{"ScopedEditOutsideProject", Access::scoped, "edit_text_file", R"({"path":"a.txt","old_text":"A","new_text":"B"})",
               false, false, "authorize"},
        AskRow{"ScopedEditInProject", Access::scoped, "edit_text_file", R"({"path":"a.txt","old_text":"A","new_text":"B"})", true,
               false, "none"},
        AskRow{"ScopedTrashAsks", Access::scoped, "trash_item", R"({"path":"a.txt"})", true, false, "authorize"},
        AskRow{"ScopedMoveAsks", Access::scoped, "move_item", R"({"path":"a.txt","destination":"b.txt"})", true, false,
               "authorize"},
        AskRow{"ScopedCopyInside", Access::scoped, "copy_item", R"({"path":"a.txt","destination":"b.txt"})", false, false, "none"},
        AskRow{"ScopedCopyOutside", Access::scoped, "copy_item",
               R"({"path":"a.txt","destination":"@root/outside/b.txt"})", false, false, "authorize"},
        AskRow{"ScopedUnresolvedAsksPlainly", Access::scoped, "read_text_file", R"({"path":"dangling/x"})", false, false,
               "approve"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PerformTest, ApprovalTextsNameWhatHappens)
{
    writeAll(at("outside/a.txt"), "A");
    makeLink(at("outside"), at("work/linked"));

    run(inWork(QStringLiteral("read_text_file"), QStringLiteral(R"({"path":"linked/a.txt"})"), Access::ask));
    ASSERT_EQ(m_calls->asked.size(), 1);
    // The list of paths holds the path as given and the one it leads to, so agreement covers both;
    // the target shows the same pair in readable form.
    EXPECT_EQ(m_calls->asked[0], QStringList({QStringLiteral("authorize"), QStringLiteral("读取文本并交给模型"),
                                              at("work/linked/a.txt") + QLatin1Char(',') + at("outside/a.txt"),
                                              at("work/linked/a.txt") + QStringLiteral("（实际位置 ") + at("outside/a.txt") + QStringLiteral("）"),
                                              QStringLiteral("doc.text.magnifyingglass")})
                                     .join(u'|'));

    m_calls->asked.clear();
    run(inWork(QStringLiteral("copy_item"), QStringLiteral(R"({"path":"linked/a.txt","destination":"b.txt"})"), Access::ask));
    ASSERT_EQ(m_calls->asked.size(), 1);
    // Field 3 of an authorize entry is the target. The destination carries no second location
    // because b.txt leads nowhere else.
    EXPECT_EQ(m_calls->asked[0].section(u'|', 3, 3),
              QStringLiteral("从 ") + at("work/linked/a.txt") + QStringLiteral("（实际位置 ") + at("outside/a.txt") + QStringLiteral("）\n到 ")
                  + at("work/b.txt"));

    const QString long300 = QString(300, u'长');
    // The two sides of the preview limit: 300 characters are cut to 240 with an ellipsis, and
    // exactly 240 stay whole. The size is given in UTF-8 bytes, so the first card says 900 and the
    // second 240.
    for (const QString& content : {long300, QString(240, u'x')}) {
        m_calls->asked.clear();
        Call call = inWork(QStringLiteral("write_text_file"), {}, Access::ask);
        call.arguments = QJsonObject{{QStringLiteral("path"), QStringLiteral("w.txt")}, {QStringLiteral("content"), content}};
        // Without the authorize callback the entry starts with "approve" and has no field for
        // paths.
        call.withAuthorize = false;
        run(call);
        ASSERT_EQ(m_calls->asked.size(), 1);
        const QString expectedTail = QStringLiteral("\n\n写入 ") + QString::number(content.toUtf8().size()) + QStringLiteral(" 字节\n")
                                     + content.left(240) + (content.size() > 240 ? QStringLiteral("…") : QString());
        EXPECT_EQ(m_calls->asked[0], QStringList({QStringLiteral("approve"), QStringLiteral("新建文本文件"), at("work/w.txt") + expectedTail,
                                                  QStringLiteral("doc.badge.plus")})
                                         .join(u'|'));
        // The next round must find no file again, or its card would not be the one for a new file.
        QFile::remove(at("work/w.txt"));
    }

    // A name on the disk may hold what a path argument may not: the card
    // shows it escaped, on the one line it is.
    m_calls->asked.clear();
    writeAll(at(QStringLiteral("outside/x\u2028y\u202Ez\n.txt")), "A");
    // The link gives the awkward name a plain one that can be passed as an argument; the real name
    // then reaches the card as the actual location.
    makeLink(at(QStringLiteral("outside/x\u2028y\u202Ez\n.txt")), at("work/odd"));
    run(inWork(QStringLiteral("read_text_file"), QStringLiteral(R"({"path":"odd"})"), Access::ask));
    ASSERT_EQ(m_calls->asked.size(), 1);
    // U+2028 would break the line, U+202E would turn the reading direction and the newline would
    // start a new one. Shown as escapes, none of them can make the card display another path than
    // the real one.
    EXPECT_EQ(m_calls->asked[0].section(u'|', 3, 3), at("work/odd") + QStringLiteral("（实际位置 ") + at("outside/x\\u{2028}y\\u{202E}z\\n.txt")
                                                         + QStringLiteral("）"));

    m_calls->asked.clear();
    writeAll(at("work/e.txt"), "old text");
    run(inWork(QStringLiteral("edit_text_file"), QStringLiteral(R"({"path":"e.txt","old_text":"old","new_text":"new"})"), Access::ask));
    ASSERT_EQ(m_calls->asked.size(), 1);
    EXPECT_TRUE(m_calls->asked[0].contains(QStringLiteral("|修改文件中的指定片段|")));
    // The card shows the old and the new text in full, so the user agrees to the change itself and
    // not just to a file name.
    EXPECT_TRUE(m_calls->asked[0].endsWith(QStringLiteral("\n\n原文：\nold\n替换为：\nnew|pencil")));
}

namespace {

// One write to work/a.txt: the state before, the card expected and the state after. card and after
// are checked apart from the result text, so a refusal that still touched the file would fail.
struct WriteCardRow {
    const char* name;
    bool existing;          // a.txt holds "old" before the call
    const char* arguments;  // path a.txt in <root>/work
    Access mode;
    const char* card;       // the card's action, or "" for no card
    const char* after;      // a.txt afterwards
    bool refused;           // the model hears the refusal to replace
};

void PrintTo(const WriteCardRow& row, std::ostream* os)
{
    *os << row.name;
}

}  // namespace

class PerformWriteCardTest : public PerformTest, public ::testing::WithParamInterface<WriteCardRow> {};

// The card names what the write will do to the file as it is, and a write
// that cannot replace the file is refused before anyone is asked.
TEST_P(PerformWriteCardTest, CardNamesWhatTheWriteWillDo)
{
    const WriteCardRow& row = GetParam();
    if (row.existing)
        writeAll(at("work/a.txt"), "old");
    const QString result = run(inWork(QStringLiteral("write_text_file"), QString::fromUtf8(row.arguments), row.mode));
    if (row.refused) {
        // The refusal tells the model both what is in the way and which flag to pass once the user
        // has asked for the replacement.
        EXPECT_EQ(result, QStringLiteral("!同名文件已存在：") + at("work/a.txt")
                              + QStringLiteral("。替换现有文本需要用户在任务中提出，随后传 replace_existing=true。"));
    } else {
        EXPECT_EQ(result, QStringLiteral("已写入文本：") + at("work/a.txt"));
    }
    if (*row.card) {
        // Must be an ASSERT, as the next line takes the first entry.
        ASSERT_EQ(m_calls->asked.size(), 1);
        EXPECT_EQ(m_calls->asked[0].section(u'|', 1, 1), QString::fromUtf8(row.card));
    } else {
        EXPECT_TRUE(m_calls->asked.isEmpty()) << m_calls->asked.join(u'\n').toStdString();
    }
    EXPECT_EQ(readAll(at("work/a.txt")), QByteArray(row.after));
}

// The card's title follows the disk and not the flag: replace_existing on a missing file still
// reads as creating one. The flag matters when the file exists. Left out, it means no in ask mode
// and yes in full access; given as text, it means no in both.
INSTANTIATE_TEST_SUITE_P(
    Writes, PerformWriteCardTest,
    ::testing::Values(
        WriteCardRow{"NewFile", false, R"({"path":"a.txt","content":"new"})", Access::ask, "新建文本文件", "new", false},
        WriteCardRow{"NewFileWithReplaceFlag", false, R"({"path":"a.txt","content":"new","replace_existing":true})", Access::ask,
                     "新建文本文件", "new", false},
        WriteCardRow{"ExistingFileWithReplaceFlag", true, R"({"path":"a.txt","content":"new","replace_existing":true})",
                     Access::ask, "写入文本（允许替换已有内容）", "new", false},
        WriteCardRow{"ExistingFileWithoutFlagAsksNothing", true, R"({"path":"a.txt","content":"new"})", Access::ask, "", "old",
                     true},
        // A text "true" is no Boolean: not a replacing call in any mode.
        WriteCardRow{"ExistingFileWithTextTrue", true, R"({"path":"a.txt","content":"new","replace_existing":"true"})",
                     Access::ask, "", "old", true},
        WriteCardRow{"FullAccessWithTextTrue", true, R"({"path":"a.txt","content":"new","replace_existing":"true"})",
                     Access::full, "", "old", true},
        // Full access replaces by default and asks nothing.
        WriteCardRow{"FullAccessReplacesByDefault", true, R"({"path":"a.txt","content":"new"})", Access::full, "", "new", false}),
    [](const ::testing::TestParamInfo<WriteCardRow>& info) { return std::string(info.param.name); });

namespace {

// One write to a path outside work without replace_existing. existing and decline vary separately,
// so rows can be compared that differ only in whether the file is there.
struct ProbeRow {
    const char* name;
    Access mode;
    bool existing;  // outside/a.txt holds "old" before the call
    bool decline;
    const char* result;  // "declined", "exists" or "written"
};

void PrintTo(const ProbeRow& row, std::ostream* os)
{
    *os << row.name;
}

}  // namespace

class PerformProbeTest : public PerformTest, public ::testing::WithParamInterface<ProbeRow> {};

// Whether a file outside the turn's scope exists is no answer the model gets
// before the user agrees: the card comes first, and its title and a decline
// read the same whether the file is there or not.
TEST_P(PerformProbeTest, OutsideTheScopeTheDiskIsNotAnsweredBeforeTheCard)
{
    const ProbeRow& row = GetParam();
    if (row.existing)
        writeAll(at("outside/a.txt"), "old");
    // Read by recordApproval when the question comes, so it has to be set before run().
    m_calls->decline = row.decline;
    const QString result = run(inWork(QStringLiteral("write_text_file"),
                                      QStringLiteral(R"({"path":"%1","content":"new"})").arg(at("outside/a.txt")), row.mode));
    // One question in each row, also where the write is bound to be refused. Inside work the same
    // refusal comes with no question at all.
    ASSERT_EQ(m_calls->asked.size(), 1) << result.toStdString();
    // The title speaks of a new file even where one exists; a different title would give away that
    // the file is there.
    EXPECT_EQ(m_calls->asked[0].section(u'|', 1, 1), QStringLiteral("新建文本文件"));
    const QString expected = QString::fromLatin1(row.result) == u"declined"
                                 ? QStringLiteral("!你已拒绝「新建文本文件」，任务已停止。")
                             : QString::fromLatin1(row.result) == u"exists"
                                 ? QStringLiteral("!同名文件已存在：") + at("outside/a.txt")
                                       + QStringLiteral("。替换现有文本需要用户在任务中提出，随后传 replace_existing=true。")
                                 : QStringLiteral("已写入文本：") + at("outside/a.txt");
    EXPECT_EQ(result, expected);
    // An existing file stays "old" in each case, since agreeing to a new file is no consent to
    // replace one. A missing file becomes "new" only if the user agreed; "<missing>" is what
    // readAll gives for no file.
    EXPECT_EQ(readAll(at("outside/a.txt")), QByteArray(row.existing ? "old" : row.decline ? "<missing>" : "new"));
}

// The declined rows for an existing and a missing file expect the same text, which is the point of
// the test. Only after agreement do the answers part into "exists" and "written".
INSTANTIATE_TEST_SUITE_P(
    Probes, PerformProbeTest,
    ::testing::Values(ProbeRow{"ScopedExistingDeclined", Access::scoped, true, true, "declined"},
                      ProbeRow{"ScopedMissingDeclined", Access::scoped, false, true, "declined"},
                      ProbeRow{"ScopedExistingApprovedIsRefused", Access::scoped, true, false, "exists"},
                      ProbeRow{"ScopedMissingApprovedIsWritten", Access::scoped, false, false, "written"},
                      ProbeRow{"AskExistingDeclined", Access::ask, true, true, "declined"},
                      ProbeRow{"AskExistingApprovedIsRefused", Access::ask, true, false, "exists"}),
    [](const ::testing::TestParamInfo<ProbeRow>& info) { return std::string(info.param.name); });

TEST_F(PerformTest, PathsThatChangeWhileAskingAreRefused)
{
    writeAll(at("work/real/a.txt"), "first");
    writeAll(at("outside/a.txt"), "other");
    makeLink(at("work/real"), at("work/link"));
    // Swaps the link while the question is open: link/a.txt led to work/real/a.txt when the card
    // was made and leads to outside/a.txt when the answer arrives.
    m_calls->whileAsking = [this] {
        QFile::remove(at("work/link"));
        makeLink(at("outside"), at("work/link"));
    };
    // replace_existing is set so that an existing file is no reason to refuse; what is left is the
    // changed path.
    EXPECT_EQ(run(inWork(QStringLiteral("write_text_file"), QStringLiteral(R"({"path":"link/a.txt","content":"x","replace_existing":true})"),
                         Access::ask)),
              QStringLiteral("!路径在授权后发生变化，请重新执行。"));
    EXPECT_EQ(readAll(at("work/real/a.txt")), "first");
    // Neither the file that was agreed to nor the one the link leads to now may be written.
    EXPECT_EQ(readAll(at("outside/a.txt")), "other");
    EXPECT_TRUE(m_calls->writes.isEmpty());
}

TEST_F(PerformTest, DeclineAndCancellationStopBeforeTheWork)
{
    m_calls->decline = true;
    EXPECT_EQ(run(inWork(QStringLiteral("create_directory"), QStringLiteral(R"({"path":"d"})"), Access::ask)),
              QStringLiteral("!你已拒绝「创建文件夹」，任务已停止。"));
    EXPECT_FALSE(exists(at("work/d")));
    // Full access puts no question, so the decline set above plays no part and the cancelled token
    // is what stops this call.
    Call call = inWork(QStringLiteral("create_directory"), QStringLiteral(R"({"path":"d"})"));
    call.cancellation.cancel();
    EXPECT_EQ(run(call), QStringLiteral("!cancelled"));
    EXPECT_FALSE(exists(at("work/d")));
}

TEST_F(PerformTest, ChangingToolsReportWhatTheyDid)
{
    writeAll(at("work/code.txt"), "alpha\nbeta\nbeta\n");
    ::chmod(QFile::encodeName(at("work/code.txt")).constData(), 0755);
    writeAll(at("work/file"), "f");
    // The rows run in order and build on each other. The first edit makes one change for alpha and
    // two for beta, hence 3, and later rows work on ALPHA, B, B. The next one matches ALPHA but
    // not gamma, and its first half must not be kept. The file counts as 4 lines because the empty
    // rest after the last newline is one. The second copy fails on the copy.txt left by the first,
    // which the last move then takes away.
    const struct {
        const char* tool;
        const char* arguments;
        QString expected;
    } rows[] = {
        {"create_directory", R"({"path":"new/deeper"})", QStringLiteral("文件夹已就绪：") + at("work/new/deeper")},
        {"create_directory", R"({"path":"new"})", QStringLiteral("文件夹已就绪：") + at("work/new")},
        {"create_directory", R"({"path":"file"})", QStringLiteral("!无法完成文件操作：") + at("work/file")},
        {"write_text_file", R"({"path":"deep/er/w.txt","content":"w","replace_existing":false})",
         QStringLiteral("已写入文本：") + at("work/deep/er/w.txt")},
        {"edit_text_file", R"({"path":"code.txt","edits":[{"old_text":"alpha","new_text":"ALPHA"},{"old_text":"beta","new_text":"B","replace_all":true}]})",
         QStringLiteral("已修改：") + at("work/code.txt") + QStringLiteral("（3 处）")},
        {"edit_text_file", R"({"path":"code.txt","edits":[{"old_text":"ALPHA","new_text":"a"},{"old_text":"gamma","new_text":"g"}]})",
         QStringLiteral("!第 2 处修改失败：原文没有匹配，未修改文件。 文件共 4 行，请检查第 1 行附近，用 read_text_file(start_line=1, end_line=4, line_numbers=true) 核对。")},
        {"edit_text_file", R"({"path":"code.txt","old_text":"B","new_text":"b"})",
         QStringLiteral("!第 1 处修改失败：原文匹配到多处，未修改文件。请附上更多相邻代码上下文，或显式传 replace_all=true。 文件共 4 行，请检查第 2 行附近，用 read_text_file(start_line=1, end_line=4, line_numbers=true) 核对。")},
        {"copy_item", R"({"path":"code.txt","destination":"copy.txt"})", QStringLiteral("已复制至：") + at("work/copy.txt")},
        {"copy_item", R"({"path":"code.txt","destination":"copy.txt"})",
         QStringLiteral("!无法完成文件操作：") + at("work/code.txt") + QStringLiteral(" → ") + at("work/copy.txt")},
        {"move_item", R"({"path":"new","destination":"new/deeper/inside"})", QStringLiteral("!目标路径与来源相同，或位于来源目录内。")},
        {"move_item", R"({"path":"copy.txt","destination":"copy.txt"})", QStringLiteral("!目标路径与来源相同，或位于来源目录内。")},
        {"move_item", R"({"path":"copy.txt","destination":"moved.txt"})", QStringLiteral("已移动至：") + at("work/moved.txt")},
        {"trash_item", R"({"path":"/"})", QStringLiteral("!无法将磁盘根目录移到废纸篓。")},
    };
    for (const auto& row : rows) {
        const QString result = run(inWork(QString::fromLatin1(row.tool), QString::fromUtf8(row.arguments)));
        // Only the start is compared, because a message may go on after the expected part, for
        // instance with a reason from the system.
        EXPECT_TRUE(result.startsWith(row.expected)) << row.arguments << "\n" << result.toStdString();
    }
    // The result of the one edit that succeeded; the two failed ones left no trace.
    EXPECT_EQ(readAll(at("work/code.txt")), "ALPHA\nB\nB\n");
    EXPECT_EQ(modeOf(at("work/code.txt")), 0755u);  // an edited script stays executable
    // Only the write and the successful edit are reported. The edit comes as a single entry with
    // the whole text before and after, although it made three changes.
    EXPECT_EQ(m_calls->writes, (QStringList{at("work/deep/er/w.txt") + QStringLiteral("|<new>|w"),
                                            at("work/code.txt") + QStringLiteral("|alpha\nbeta\nbeta\n|ALPHA\nB\nB\n")}));
    // The copy is not reported as a move, and neither are the moves that were refused.
    EXPECT_EQ(m_calls->moves, QStringList{at("work/copy.txt") + QStringLiteral(" -> ") + at("work/moved.txt")});
}

TEST_F(PerformTest, TrashesTheItemAndNamesItsNewPlace)
{
    writeAll(at("work/old.txt"), "o");
    makeLink(at("work/old.txt"), at("work/link"));
    const QString linkResult = run(inWork(QStringLiteral("trash_item"), QStringLiteral(R"({"path":"link"})")));
    // The message names the link's own path, not that of old.txt, although the link leads there.
    EXPECT_TRUE(linkResult.startsWith(QStringLiteral("已移至废纸篓：") + at("work/link") + QStringLiteral("\n废纸篓位置：")))
        << linkResult.toStdString();
    // Whatever follows the label is taken as the new path, and the item found there must still be
    // a link.
    EXPECT_TRUE(isLink(linkResult.section(QStringLiteral("废纸篓位置："), 1)));
    // Following the link would have trashed this file instead.
    EXPECT_EQ(readAll(at("work/old.txt")), "o");
}

// Root reads everything, so the refusal is shown by an unprivileged child run of this test.
TEST_F(PerformTest, PermissionRefusalNamesEveryPath)
{
    // The variable marks the child run, so the test cannot start itself over and over.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("TAMSEL_FILES_UNPRIVILEGED")) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            GTEST_SKIP() << "setpriv is missing";
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TAMSEL_FILES_UNPRIVILEGED"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QTemporaryDir runtime;
        // Has to come before setProcessEnvironment, which takes a copy of the environment as it is
        // then.
        ASSERT_TRUE(testsupport::giveOrdinaryUserRuntime(environment, runtime.path()));
        child.setProcessEnvironment(environment);
        // The child's user may have no right to enter the folder this run was started in; the root
        // folder is open to it.
        child.setWorkingDirectory(QStringLiteral("/"));
        // Dropping the supplementary groups matters as much as the user id, since a group kept
        // from root could still open the files. The filter limits the child to this one test.
        child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                              QCoreApplication::applicationFilePath(),
                              QStringLiteral("--gtest_filter=PerformTest.PermissionRefusalNamesEveryPath")});
        // Waits up to a minute, so a child that hangs fails the test rather than blocking the
        // whole run.
        ASSERT_TRUE(child.waitForFinished(60000));
        // The child's output is the only trace of which check failed, so it goes into the message.
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString() << child.readAllStandardError().toStdString();
        return;
    }
    writeAll(at("work/locked.txt"), "secret");
    ::chmod(QFile::encodeName(at("work/locked.txt")).constData(), 0);
    // Mode 0555 lets the folder be entered and listed, but nothing can be created in it.
    QDir().mkpath(at("work/ro"));
    ::chmod(QFile::encodeName(at("work/ro")).constData(), 0555);

    const QString denied = QStringLiteral("Linux 拒绝了文件访问：");
    const QString tail = QStringLiteral("。请确认该位置的读写权限，以及其所在文件夹的权限与所有者。");
    EXPECT_EQ(run(inWork(QStringLiteral("read_text_file"), QStringLiteral(R"({"path":"locked.txt"})"))),
              QLatin1Char('!') + denied + at("work/locked.txt") + tail);
    // A rename needs write access to the folders and not to the file, so ro is what refuses this
    // move. The message still names both ends, as either could be the cause for the user.
    EXPECT_EQ(run(inWork(QStringLiteral("move_item"), QStringLiteral(R"({"path":"locked.txt","destination":"ro/x.txt"})"))),
              QLatin1Char('!') + denied + at("work/locked.txt") + QStringLiteral(" → ") + at("work/ro/x.txt") + tail);
    // run() would flatten the error to its text; calling perform directly shows the type, the
    // error number and the cause it carries. The callbacks can stay empty because full access puts
    // no question and nothing gets written.
    try {
        async::runBlocking(LocalFiles::perform(QStringLiteral("read_text_file"), json(QStringLiteral(R"({"path":"locked.txt"})")), at("work"),
                                               {}, Access::full, {}, {}, {}, {}, {}));
        // Reached only if the read went through, which would otherwise pass unnoticed as neither
        // check in the handler runs.
        ADD_FAILURE() << "no error";
    } catch (const FileAccessDenied& error) {
        EXPECT_EQ(error.code(), EACCES);
        EXPECT_TRUE(error.cause());
    }
    ::chmod(QFile::encodeName(at("work/ro")).constData(), 0755);
}
