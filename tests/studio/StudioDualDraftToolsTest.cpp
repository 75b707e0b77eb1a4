/*
 * Sends tool calls to StudioDualDraft as a model would and checks that they stay within one draft
 * copy. The fixture builds that copy by hand, with the text recorded at copy time in
 * shadow.original. call() passes the fixture's operation and writes to invoke(), and the tests
 * then read the preview, title and staged files from them. Writes land on disk in the copy and are
 * also staged under their relative path, always measured against the copy-time text. Errors come
 * back as text with a leading "!", so one comparison covers both results and refusals.
 */
#include "studio/StudioDualDraftTools.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "files/LocalFileDefinitions.h"
#include "platform/DraftSandbox.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Expected when a tool or one of its arguments is not accepted for a draft.
const QString kOnlyCopy = QStringLiteral("双稿仅能使用当前隔离副本。");
// Expected when a path is absolute, climbs out of the copy, is not text, or names the root where
// that is not allowed.
const QString kUnsafe = QStringLiteral("草稿仅允许项目内的安全相对路径。");

// A shadow copy made by hand: src/a.txt copied, src/link a link inside the copy.
class DraftTools : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        shadow.root = QDir(m_dir.path()).canonicalPath() + QStringLiteral("/A");
        ASSERT_TRUE(QDir().mkpath(shadow.root + QStringLiteral("/src/inner")));
        put(QStringLiteral("src/a.txt"), QStringLiteral("one\ntwo\n"));
        // Must equal the text on disk: baselines and previews are checked against this record.
        shadow.original.insert(QStringLiteral("src/a.txt"), QStringLiteral("one\ntwo\n"));
        shadow.listing = QStringLiteral("项目仅复制了部分可读文本，未列出文件不可覆盖。\nsrc/a.txt");
        ::symlink("inner", QFile::encodeName(shadow.root + QStringLiteral("/src/link")).constData());
    }

    // Changes only the disk; neither shadow.original nor writes learns of the file.
    void put(const QString& relative, const QString& text) const
    {
        QFile file(shadow.root + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // The call's text, or its error's message prefixed with "!".
    QString call(const QString& name, const QJsonObject& arguments)
    {
        // A fresh operation for each call, so a preview or title seen afterwards cannot stem from
        // an earlier call.
        operation = ChatOperation::tool(name, arguments);
        try {
            return async::runBlocking(StudioDualDraft::invoke(shadow, name, arguments, operation, writes));
        } catch (const UserFacingError& error) {
            return u'!' + error.message();
        }
    }

    // Follows the same "!" convention as call(), but tests the path check alone, without running a
    // tool.
    QString relative(const QJsonValue& value, bool allowRoot)
    {
        try {
            return StudioDualDraft::relative(shadow, value, allowRoot);
        } catch (const WorkspaceError& error) {
            return u'!' + error.message();
        }
    }

    QTemporaryDir m_dir;
    StudioDualDraft::Shadow shadow;
    QHash<QString, StagedWrite> writes;
    ChatOperation operation;
};

TEST_F(DraftTools, PathsStayInsideTheCopy)
{
    struct Case {
        const char* name;
        QJsonValue value;
        bool allowRoot;
        QString expected;
    };
    // "notYetThere" must pass, since a write may create new folders. "throughLink" is refused
    // although the link's target lies inside the copy, so it is the link itself that counts. The
    // same "." passes or fails depending on allowRoot.
    const QList<Case> cases{
        {"nested", QStringLiteral("src/a.txt"), false, QStringLiteral("src/a.txt")},
        {"dotSlash", QStringLiteral("./src/a.txt"), false, QStringLiteral("src/a.txt")},
        {"notYetThere", QStringLiteral("src/new/deep.txt"), false, QStringLiteral("src/new/deep.txt")},
        {"rootAllowed", QStringLiteral("."), true, QStringLiteral(".")},
        {"rootRefused", QStringLiteral("."), false, u'!' + kUnsafe},
        {"parent", QStringLiteral("src/../../x"), false, u'!' + kUnsafe},
        {"absolute", QStringLiteral("/etc/passwd"), false, u'!' + kUnsafe},
        {"notText", QJsonValue(3), false, u'!' + kUnsafe},
        {"throughLink", QStringLiteral("src/link/x.txt"), false, QStringLiteral("!隔离副本不允许符号链接。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(relative(c.value, c.allowRoot), c.expected);
    }
}

TEST_F(DraftTools, WritesAreStagedAgainstTheCopyTimeText)
{
    EXPECT_FALSE(call(QStringLiteral("write_text_file"),
                      {{QStringLiteral("path"), QStringLiteral("src/a.txt")}, {QStringLiteral("content"), QStringLiteral("one\n2\n")}})
                     .startsWith(u'!'));
    ASSERT_TRUE(writes.contains(QStringLiteral("src/a.txt")));
    // The hash is that of the text before the write, which lets a later step notice whether the
    // real file has changed since the copy.
    EXPECT_EQ(writes[QStringLiteral("src/a.txt")].baselineHash, StagedWrite::hash(QStringLiteral("one\ntwo\n")));
    ASSERT_TRUE(operation.codePreview);
    EXPECT_EQ(operation.codePreview->kind, OperationCodePreview::Kind::edit);
    // Going from "one, two" to "one, 2" replaces one line, which counts as one added and one
    // removed.
    EXPECT_EQ(operation.codePreview->addedLines, 1);
    EXPECT_EQ(operation.codePreview->removedLines, 1);
    EXPECT_EQ(operation.codePreview->isFileSnapshot, true);

    // A second write of the same path replaces the entry; the preview still compares with copy time.
    call(QStringLiteral("write_text_file"),
         {{QStringLiteral("path"), QStringLiteral("src/a.txt")}, {QStringLiteral("content"), QStringLiteral("three\n")}});
    EXPECT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[QStringLiteral("src/a.txt")].content, QStringLiteral("three\n"));
    // Had the preview used the previous write, the old text would be "one\n2\n".
    EXPECT_EQ(operation.codePreview->oldText->toString(), QStringLiteral("one\ntwo\n"));

    // save_text takes its file name as the path and makes a new file without baseline.
    EXPECT_FALSE(call(QStringLiteral("save_text"),
                      {{QStringLiteral("filename"), QStringLiteral("notes.md")}, {QStringLiteral("content"), QStringLiteral("# n\n")}})
                     .startsWith(u'!'));
    ASSERT_TRUE(writes.contains(QStringLiteral("notes.md")));
    // The file did not exist at copy time, so there is no text to hash and the baseline stays
    // empty.
    EXPECT_FALSE(writes[QStringLiteral("notes.md")].baselineHash);
    EXPECT_EQ(operation.codePreview->createdNewFile, true);
    // Staging alone is not enough: the file must also be on disk, where later reads and commands
    // in the copy can find it.
    QFile saved(shadow.root + QStringLiteral("/notes.md"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "# n\n");
}

TEST_F(DraftTools, AtMostFortyEightPathsAreStaged)
{
    // Fills the map directly with f0.txt to f47.txt, without touching the disk, so the next new
    // path would be the 49th.
    for (int k = 0; k < 48; ++k)
        writes.insert(QStringLiteral("f%1.txt").arg(k), StagedWrite{QStringLiteral("f%1.txt").arg(k), QStringLiteral("x"), std::nullopt});
    EXPECT_EQ(call(QStringLiteral("write_text_file"),
                   {{QStringLiteral("path"), QStringLiteral("extra.txt")}, {QStringLiteral("content"), QStringLiteral("x")}}),
              QStringLiteral("!单稿最多变更 48 个文件。"));
    // The limit must be checked before the file is written, or the copy would hold a change that
    // was not staged.
    EXPECT_FALSE(QFileInfo::exists(shadow.root + QStringLiteral("/extra.txt")));
    // A path already staged may still be written at the limit.
    EXPECT_FALSE(call(QStringLiteral("write_text_file"),
                      {{QStringLiteral("path"), QStringLiteral("f3.txt")}, {QStringLiteral("content"), QStringLiteral("y")}})
                     .startsWith(u'!'));
}

TEST_F(DraftTools, RequestsThatWouldLeaveTheCopyAreRefused)
{
    struct Case {
        const char* name;
        QString tool;
        QJsonObject arguments;
        QString expected;
    };
    // Each row but the last breaks one rule, such as a "paths" value that is no list, a background
    // command, or a command of 8193 characters. "inspect" is the accepted counterpart and returns
    // the stored listing word for word.
    const QList<Case> cases{
        {"unknownTool", QStringLiteral("move_item"), {}, u'!' + kOnlyCopy},
        {"otherBase", QStringLiteral("read_text_file"),
         {{QStringLiteral("path"), QStringLiteral("src/a.txt")}, {QStringLiteral("base"), QStringLiteral("home")}}, u'!' + kOnlyCopy},
        {"searchPath", QStringLiteral("search_project_text"),
         {{QStringLiteral("query"), QStringLiteral("one")}, {QStringLiteral("path"), QStringLiteral("src")}}, u'!' + kOnlyCopy},
        {"searchSource", QStringLiteral("search_project_text"),
         {{QStringLiteral("query"), QStringLiteral("one")}, {QStringLiteral("source_folder"), QStringLiteral("x")}}, u'!' + kOnlyCopy},
        {"pathsNotList", QStringLiteral("read_multiple_files"), {{QStringLiteral("paths"), QStringLiteral("src/a.txt")}}, u'!' + kOnlyCopy},
        {"background", QStringLiteral("run_command"),
         {{QStringLiteral("command"), QStringLiteral("true")}, {QStringLiteral("background"), true}}, u'!' + kOnlyCopy},
        {"emptyCommand", QStringLiteral("run_command"), {{QStringLiteral("command"), QString()}}, u'!' + kOnlyCopy},
        {"longCommand", QStringLiteral("run_command"), {{QStringLiteral("command"), QString(8193, u'x')}}, u'!' + kOnlyCopy},
        {"readRoot", QStringLiteral("read_text_file"), {{QStringLiteral("path"), QStringLiteral(".")}}, u'!' + kUnsafe},
        {"inspect", QStringLiteral("inspect_project"), {}, shadow.listing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(c.tool, c.arguments), c.expected);
    }
    // None of the calls above may leave a staged file behind.
    EXPECT_TRUE(writes.isEmpty());
    // The root is a valid folder to list, although read_text_file refused the same "." above.
    EXPECT_TRUE(call(QStringLiteral("list_directory"), {{QStringLiteral("path"), QStringLiteral(".")}}).contains(QStringLiteral("src")));
}

TEST_F(DraftTools, TheDraftToolListIsNarrowedAndReworded)
{
    // Starts from the full set of local file tools, so both the filtering and the rewording are
    // exercised on real definitions.
    const QList<QJsonObject> narrowed = StudioDualDraft::tools(LocalFiles::definitions());
    QStringList names;
    for (const QJsonObject& tool : narrowed) {
        const QJsonObject function = tool.value(u"function").toObject();
        names.append(function.value(u"name").toString());
        const QJsonObject properties = function.value(u"parameters").toObject().value(u"properties").toObject();
        // A draft has only one base folder, and invoke() refuses a call that names another, so the
        // parameter must not be offered.
        EXPECT_FALSE(properties.contains(u"base"));
        if (properties.contains(u"path"))
            EXPECT_EQ(properties.value(u"path").toObject().value(u"description").toString(),
                      QStringLiteral("仅限隔离副本内的相对路径。"));
    }
    // Checks one direction only: each offered tool must be allowed. An allowed name without a
    // definition here would not fail.
    for (const QString& name : names)
        EXPECT_TRUE(StudioDualDraft::allowedTools().contains(name)) << qPrintable(name);
    EXPECT_TRUE(names.contains(QStringLiteral("write_text_file")));
    EXPECT_FALSE(names.contains(QStringLiteral("move_item")));

    // The name is one that invoke() accepts, but the parameters have no "properties" object; such
    // a definition is dropped, not passed on half-formed.
    const QJsonObject bare{{QStringLiteral("type"), QStringLiteral("function")},
                           {QStringLiteral("function"),
                            QJsonObject{{QStringLiteral("name"), QStringLiteral("inspect_project")},
                                        {QStringLiteral("parameters"), QJsonObject{{QStringLiteral("type"), QStringLiteral("object")}}}}}};
    EXPECT_TRUE(StudioDualDraft::tools({bare}).isEmpty());
}

TEST_F(DraftTools, DetectedTestCommandsRunAsOneQuotedLine)
{
    // The go.mod file in the copy's root is what leads to the go test command expected below.
    put(QStringLiteral("go.mod"), QStringLiteral("module example.com/x\n"));
    const QString result = call(QStringLiteral("test_project"), {});
    EXPECT_EQ(operation.title, QStringLiteral("运行测试"));
    EXPECT_TRUE(operation.isShell);
    // Each argument is quoted on its own, so the shell passes ./... on as written. This must hold
    // whether or not the sandbox is available, because the operation is checked before the result.
    EXPECT_TRUE(operation.detail.contains(QStringLiteral("'go' 'test' './...'")))
        << qPrintable(operation.detail);
    // Without a sandbox here the command is refused, never run unconfined.
    if (result.startsWith(u'!'))
        EXPECT_EQ(result.mid(1), draftsandbox::unavailableText());
    else
        EXPECT_TRUE(result.startsWith(QStringLiteral("退出码 "))) << qPrintable(result);

    // src holds no project file that is recognised, and the go.mod one level up does not count for
    // it.
    EXPECT_EQ(call(QStringLiteral("build_project"), {{QStringLiteral("cwd"), QStringLiteral("src")}}),
              QStringLiteral("!当前目录未识别默认构建/测试入口，请使用 run_command 执行项目自定义构建或测试命令。"));
}

}  // namespace
