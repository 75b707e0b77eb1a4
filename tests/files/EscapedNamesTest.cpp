// Names that are not UTF-8 reach the model as \xNN; the file tools take that notation back to the
// file it names, refuse where it reads two ways, and judge and show the file they act on.
#include "FileTestSupport.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/RawName.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFiles.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace filetest;

namespace {

// The bytes of a name, as the file system holds it.
QByteArray native(const QString& path)
{
    return rawname::encoded(path);
}

void writeRaw(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << native(path).constData();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

QByteArray readRaw(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<none>";
    QByteArray bytes(4096, '\0');
    const ssize_t got = ::read(fd, bytes.data(), size_t(bytes.size()));
    ::close(fd);
    return bytes.left(got < 0 ? 0 : got);
}

// Removes path and all below it by their bytes, which Qt cannot name.
void removeAll(const QString& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(native(path).toStdString()), ignored);
}

bool there(const QString& path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0;
}

// The names in folder, each byte that is not UTF-8 as \xNN, sorted.
QStringList namesIn(const QString& folder)
{
    QStringList names;
    DIR* listing = ::opendir(native(folder).constData());
    if (!listing)
        return {QStringLiteral("<none>")};
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(rawname::readable(rawname::decoded(name)));
    }
    ::closedir(listing);
    names.sort();
    return names;
}

const QString kRaw = QStringLiteral("a") + QChar(0xDCFF) + QStringLiteral(".txt");         // bytes a 0xff .txt
const QString kRawFolder = QStringLiteral("d") + QChar(0xDCFE);                           // bytes d 0xfe
const QString kLatin1 = QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".txt");   // bytes caf 0xe9 .txt

class EscapedNames : public ::testing::Test {
public:  // the table's checks look at the fixture
    void SetUp() override
    {
        m_root = LocalFiles::resolved(m_dir.path());
        work = m_root + QStringLiteral("/work");
        ASSERT_TRUE(QDir().mkpath(work));
        ASSERT_TRUE(QDir().mkpath(m_root + QStringLiteral("/outside")));
    }
    void TearDown() override { removeAll(m_root); }

    // The result text, or the error message prefixed with "!"; cards are answered with approve.
    QString run(const QString& tool, const QString& arguments, Access mode = Access::full)
    {
        const QJsonObject object = QJsonDocument::fromJson(arguments.toUtf8()).object();
        EXPECT_FALSE(object.isEmpty()) << arguments.toStdString();
        return run(tool, object, mode);
    }
    QString run(const QString& tool, const QJsonObject& object, Access mode = Access::full)
    {
        LocalFiles::AuthorizePathsCallback authorize = [this](QString action, QStringList paths, QString target, QString) -> QCoro::Task<> {
            cards.append(action + u'|' + paths.join(u',') + u'|' + target);
            if (whileAsking)
                whileAsking();
            if (decline)
                throw ApprovalDeclined(action);
            co_return;
        };
        try {
            return async::runBlocking(LocalFiles::perform(tool, object, work, {}, mode, {},
                                                          [this](QString file, std::optional<QString>, QString) { writes.append(file); },
                                                          [this](QString from, QString to) { moves.append(from + u'>' + to); },
                                                          authorize, {}));
        } catch (const UserFacingError& error) {
            return QLatin1Char('!') + error.message();
        }
    }
    QString at(const QString& relative) const { return work + u'/' + relative; }

    TempHome m_home;
    QTemporaryDir m_dir;
    QString m_root;
    QString work;
    QStringList cards;
    QStringList writes;
    QStringList moves;
    bool decline = false;
    std::function<void()> whileAsking;
};

TEST(EscapedNameText, TakesBackWhatReadableWrote)
{
    const struct {
        QByteArray bytes;
    } names[] = {{"a\xff.txt"}, {"caf\xe9"}, {"\xe4\xb8"}, {"\xed\xb3\xbf"}, {"x\xc0\xaf"}, {"\xf0\x90\x82\x80\xff"}, {"new\nline\xfe"}};
    for (const auto& row : names) {
        const QString name = rawname::decoded(row.bytes);
        SCOPED_TRACE(rawname::readable(name).toStdString());
        EXPECT_EQ(rawname::unescaped(rawname::readable(name)), name);
    }
    // Only the bytes a name's text cannot hold are read; other escapes, and text around them, stay.
    EXPECT_EQ(rawname::unescaped(QStringLiteral("a\\xFF")), QStringLiteral("a") + QChar(0xDCFF));
    EXPECT_EQ(rawname::unescaped(QStringLiteral("\\xc3\\xa9")), QStringLiteral("é"));
    EXPECT_EQ(rawname::unescaped(QStringLiteral("\\x41\\xff\\x7f\\x")), QStringLiteral("\\x41") + QChar(0xDCFF) + QStringLiteral("\\x7f\\x"));
    EXPECT_EQ(rawname::unescaped(QStringLiteral("\\\\xff")), QStringLiteral("\\") + QChar(0xDCFF));
    for (const char* none : {"plain", "\\x41", "\\x7f", "\\xg0", "\\x8", "\\X80", "\\xｆｆ"})
        EXPECT_EQ(rawname::unescaped(QString::fromUtf8(none)), std::nullopt) << none;
}

// Each tool, called with the name as the model was shown it, acts on the file of those bytes.
TEST_F(EscapedNames, EveryToolReachesTheFileTheNotationNames)
{
    const struct {
        const char* name;
        const char* tool;
        const char* arguments;
        const char* result;                          // a part of the result text
        std::function<void(EscapedNames&)> check;    // what is on the disk afterwards
    } rows[] = {
        {"read", "read_text_file", R"({"path":"a\\xff.txt"})", "raw text", nullptr},
        {"read upper-case hex", "read_text_file", R"({"path":"a\\xFF.txt"})", "raw text", nullptr},
        {"read several", "read_multiple_files", R"({"paths":["a\\xff.txt","caf\\xe9.txt"]})", "latin text", nullptr},
        {"list the folder", "list_directory", R"({"path":"d\\xfe"})", "inner.txt", nullptr},
        {"read inside the folder", "read_text_file", R"({"path":"d\\xfe/inner.txt"})", "inner text", nullptr},
        {"replace", "write_text_file", R"({"path":"a\\xff.txt","content":"new text","replace_existing":true})", "",
         [](EscapedNames& t) {
             EXPECT_EQ(readRaw(t.at(kRaw)), "new text");
             EXPECT_EQ(t.writes, QStringList{t.at(kRaw)});
         }},
        {"a new file in the folder", "write_text_file", R"({"path":"d\\xfe/new.txt","content":"made"})", "",
         [](EscapedNames& t) { EXPECT_EQ(readRaw(t.at(kRawFolder + QStringLiteral("/new.txt"))), "made"); }},
        {"edit", "edit_text_file", R"({"path":"a\\xff.txt","old_text":"raw","new_text":"cooked"})", "",
         [](EscapedNames& t) { EXPECT_EQ(readRaw(t.at(kRaw)), "cooked text"); }},
        {"move", "move_item", R"({"path":"a\\xff.txt","destination":"moved.txt"})", "",
         [](EscapedNames& t) {
             EXPECT_FALSE(there(t.at(kRaw)));
             EXPECT_EQ(readRaw(t.at(QStringLiteral("moved.txt"))), "raw text");
         }},
        {"move into the folder", "move_item", R"({"path":"caf\\xe9.txt","destination":"d\\xfe/caf\\xe9.txt"})", "",
         [](EscapedNames& t) {
             // The folder is the one of those bytes; the new name, there under neither reading, is as written.
             EXPECT_FALSE(there(t.at(kLatin1)));
             EXPECT_EQ(readRaw(t.at(kRawFolder + QStringLiteral("/caf\\xe9.txt"))), "latin text");
         }},
        {"copy", "copy_item", R"({"path":"d\\xfe","destination":"copied"})", "",
         [](EscapedNames& t) { EXPECT_EQ(readRaw(t.at(QStringLiteral("copied/inner.txt"))), "inner text"); }},
        {"a folder inside", "create_directory", R"({"path":"d\\xfe/sub"})", "",
         [](EscapedNames& t) { EXPECT_EQ(namesIn(t.at(kRawFolder)), (QStringList{QStringLiteral("inner.txt"), QStringLiteral("sub")})); }},
        {"trash", "trash_item", R"({"path":"a\\xff.txt"})", "",
         [](EscapedNames& t) { EXPECT_FALSE(there(t.at(kRaw))); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        removeAll(work);
        ASSERT_TRUE(QDir().mkpath(work));
        writeRaw(at(kRaw), "raw text");
        writeRaw(at(kLatin1), "latin text");
        ASSERT_EQ(::mkdir(native(at(kRawFolder)).constData(), 0755), 0);
        writeRaw(at(kRawFolder + QStringLiteral("/inner.txt")), "inner text");
        writes.clear();
        const QString result = run(QString::fromLatin1(row.tool), QString::fromUtf8(row.arguments));
        EXPECT_FALSE(result.startsWith(u'!')) << result.toStdString();
        EXPECT_TRUE(result.contains(QString::fromUtf8(row.result))) << result.toStdString();
        if (row.check)
            row.check(*this);
        // Nothing under the name as written was made.
        EXPECT_FALSE(there(at(QStringLiteral("a\\xff.txt"))));
        EXPECT_FALSE(there(at(QStringLiteral("d\\xfe"))));
    }
}

TEST_F(EscapedNames, WhatNamesNothingEitherWayIsMadeAsWrittenAndALiteralNameStaysThatName)
{
    EXPECT_FALSE(run(QStringLiteral("write_text_file"), QStringLiteral(R"({"path":"n\\xfd.txt","content":"one"})")).startsWith(u'!'));
    EXPECT_EQ(namesIn(work), QStringList{QStringLiteral("n\\xfd.txt")}) << "the literal name, its backslash kept";
    EXPECT_EQ(readRaw(at(QStringLiteral("n\\xfd.txt"))), "one");
    // Written again by the same text, it is the same file.
    EXPECT_TRUE(run(QStringLiteral("read_text_file"), QStringLiteral(R"({"path":"n\\xfd.txt"})")).contains(QStringLiteral("one")));
    EXPECT_FALSE(run(QStringLiteral("edit_text_file"), QStringLiteral(R"({"path":"n\\xfd.txt","old_text":"one","new_text":"two"})"))
                     .startsWith(u'!'));
    EXPECT_EQ(readRaw(at(QStringLiteral("n\\xfd.txt"))), "two");
    EXPECT_FALSE(there(at(QStringLiteral("n") + QChar(0xDCFD) + QStringLiteral(".txt"))));
}

TEST_F(EscapedNames, ANotationThatNamesTwoFilesIsRefusedNamingBoth)
{
    writeRaw(at(kRaw), "raw text");
    writeRaw(at(QStringLiteral("a\\xff.txt")), "literal text");
    const QString both = QStringLiteral("路径中的 \\x 有两种读法，两者都存在，无法确定要操作哪一个：") + at(QStringLiteral("a\\xff.txt")) +
                         QStringLiteral("（名称里就是反斜杠、x 和两位十六进制数字）与 ") + at(QStringLiteral("a\\xff.txt")) +
                         QStringLiteral("（每个 \\xNN 是名称中一个不是 UTF-8 的字节）。请先用终端命令把其中一个改名后再试。");
    for (const auto& [tool, arguments] : {std::pair{"read_text_file", R"({"path":"a\\xff.txt"})"},
                                          std::pair{"write_text_file", R"({"path":"a\\xff.txt","content":"x","replace_existing":true})"},
                                          std::pair{"edit_text_file", R"({"path":"a\\xff.txt","old_text":"text","new_text":"x"})"},
                                          std::pair{"move_item", R"({"path":"moved","destination":"a\\xff.txt"})"},
                                          std::pair{"trash_item", R"({"path":"a\\xff.txt"})"}}) {
        SCOPED_TRACE(tool);
        EXPECT_EQ(run(QString::fromLatin1(tool), QString::fromUtf8(arguments)), QLatin1Char('!') + both);
    }
    EXPECT_EQ(readRaw(at(kRaw)), "raw text");
    EXPECT_EQ(readRaw(at(QStringLiteral("a\\xff.txt"))), "literal text");
    EXPECT_TRUE(cards.isEmpty());
    // A name of raw bytes the model writes as such is no question.
    EXPECT_TRUE(run(QStringLiteral("read_text_file"), QJsonObject{{"path", kRaw}}).contains(QStringLiteral("raw text")));
}

// The folder a relative path is taken against is the bound one as it is, whatever its name holds.
TEST_F(EscapedNames, TheFolderAPathIsTakenAgainstStaysAsItIs)
{
    const QString literal = m_root + QStringLiteral("/p\\xff");
    const QString raw = m_root + QStringLiteral("/p") + QChar(0xDCFF);
    ASSERT_EQ(::mkdir(native(literal).constData(), 0755), 0);
    ASSERT_EQ(::mkdir(native(raw).constData(), 0755), 0);
    EXPECT_EQ(LocalFiles::path(QStringLiteral("a.txt"), QJsonValue(), literal), literal + QStringLiteral("/a.txt"));
    EXPECT_EQ(LocalFiles::path(QStringLiteral("a.txt"), QJsonValue(), raw), raw + QStringLiteral("/a.txt"));
    // Pieces the model wrote that read two ways are refused, in full or relative.
    for (const QString& written : {literal + QStringLiteral("/a.txt"), QStringLiteral("../p\\xff/a.txt")})
        EXPECT_TRUE(messageOf([&] { LocalFiles::path(written, QJsonValue(), work); }).startsWith(QStringLiteral("路径中的 \\x 有两种读法")))
            << written.toStdString();
}

// The scoped mode judges the file the notation names: a raw-named link leading outside asks, naming where.
TEST_F(EscapedNames, TheRulesJudgeTheNamedFileAndTheCardNamesIt)
{
    makeLink(m_root + QStringLiteral("/outside"), m_root + QStringLiteral("/link"));
    ASSERT_EQ(::rename(native(m_root + QStringLiteral("/link")).constData(), native(at(QStringLiteral("l") + QChar(0xDCFF))).constData()), 0);
    decline = true;
    const QString result = run(QStringLiteral("write_text_file"), QStringLiteral(R"({"path":"l\\xff/x.txt","content":"x"})"), Access::scoped);
    EXPECT_TRUE(result.startsWith(u'!')) << result.toStdString();
    ASSERT_EQ(cards.size(), 1) << "a write through the link asked nothing";
    const QString target = cards.first().section(u'|', 2);
    EXPECT_TRUE(target.startsWith(at(QStringLiteral("l\\xff/x.txt（实际位置 ")) + m_root + QStringLiteral("/outside/x.txt）")))
        << target.toStdString();
    EXPECT_EQ(namesIn(m_root + QStringLiteral("/outside")), QStringList{});
    EXPECT_EQ(namesIn(work), QStringList{QStringLiteral("l\\xff")});

    // Within the folder a card-less write lands in the raw-named folder, and a credential's name asks there too.
    cards.clear();
    ASSERT_EQ(::mkdir(native(at(kRawFolder)).constData(), 0755), 0);
    EXPECT_FALSE(run(QStringLiteral("write_text_file"), QStringLiteral(R"({"path":"d\\xfe/notes.txt","content":"n"})"), Access::scoped)
                     .startsWith(u'!'));
    EXPECT_TRUE(cards.isEmpty());
    EXPECT_EQ(readRaw(at(kRawFolder + QStringLiteral("/notes.txt"))), "n");
    writeRaw(at(kRawFolder + QStringLiteral("/.env")), "TOKEN=1\n");
    EXPECT_TRUE(run(QStringLiteral("read_text_file"), QStringLiteral(R"({"path":"d\\xfe/.env"})"), Access::scoped).startsWith(u'!'));
    ASSERT_EQ(cards.size(), 1) << "a credential file read without a card";
    EXPECT_TRUE(cards.first().section(u'|', 2).startsWith(at(QStringLiteral("d\\xfe/.env")))) << cards.first().toStdString();
}

// What the notation names is asked again when the tool acts: a second name made while the card is up stops it.
TEST_F(EscapedNames, ANameMadeWhileTheCardIsUpStopsTheAct)
{
    writeRaw(at(kRaw), "raw text");
    whileAsking = [this] { writeRaw(at(QStringLiteral("a\\xff.txt")), "literal text"); };
    const QString result = run(QStringLiteral("trash_item"), QStringLiteral(R"({"path":"a\\xff.txt"})"), Access::scoped);
    ASSERT_EQ(cards.size(), 1);
    EXPECT_TRUE(cards.first().contains(at(QStringLiteral("a\\xff.txt")))) << cards.first().toStdString();
    EXPECT_TRUE(result.startsWith(QStringLiteral("!路径中的 \\x 有两种读法"))) << result.toStdString();
    EXPECT_EQ(readRaw(at(kRaw)), "raw text");
    EXPECT_EQ(readRaw(at(QStringLiteral("a\\xff.txt"))), "literal text");
}

}  // namespace

TEST(EscapedNamesAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("EscapedNames.*:EscapedNameText.*"));
}
