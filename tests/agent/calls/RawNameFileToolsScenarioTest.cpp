// File names that are not UTF-8 through the file tools' real calls in the scoped mode: a name the tools list
// comes back to that very file, two names never reach one file, a name that stands for no bytes is refused,
// and the card-less checks judge the bytes the tools act on.
#include "CallScenario.h"

#include "base/RawName.h"
#include "support/OrdinaryUser.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace callscenario;

namespace {

QByteArray native(const QString& path)
{
    return rawname::encoded(path);
}

void writeBytes(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

std::optional<QByteArray> readBytes(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

bool exists(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

// The toolkit's removal goes by decoded names, which these have none of: each entry whose path is not
// UTF-8 is removed by its bytes.
void removeRawEntries(const QByteArray& path)
{
    ::nftw(
        path.constData(),
        [](const char* name, const struct stat*, int, FTW*) {
            if (!QByteArrayView(name).isValidUtf8())
                ::remove(name);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

QString withByte(const QString& text, uchar byte)
{
    return text + QChar(char16_t(0xDC00 + byte));
}

class RawNameFileTools : public CallScenario {
protected:
    void SetUp() override
    {
        CallScenario::SetUp();
        workspace->setAccess(Access::scoped);
    }

    void TearDown() override
    {
        removeRawEntries(native(home.path()));
        CallScenario::TearDown();
    }

    // Runs one turn of the calls, a round each, and gives the tool message of each call by its id.
    // A turn whose calls all failed takes one more reply, asked again, and ends failed, as does one declined.
    QHash<QString, QString> runCalls(const QList<QList<ToolCallSpec>>& rounds, bool fails = false, bool allFailed = false)
    {
        const qsizetype before = server.requests().size();
        for (const QList<ToolCallSpec>& round : rounds)
            server.enqueue(toolReply(round));
        server.enqueue(textReply(QStringLiteral("好了。")));
        if (allFailed)
            server.enqueue(textReply(QStringLiteral("好了。")));
        const TurnResult result = runTurn(addConversation(), QStringLiteral("整理文件"), &lastRun);
        EXPECT_EQ(result.failed, fails) << result.error.toStdString();
        QHash<QString, QString> messages;
        if (server.requests().size() > before + rounds.size()) {
            for (const auto& [id, content] : toolMessages(int(before + rounds.size())))
                messages.insert(id, content);
        }
        return messages;
    }

    QUuid lastRun;
};

QJsonObject pathArgument(const QString& path)
{
    return {{QStringLiteral("path"), path}};
}

}  // namespace

// Two files whose names differ in one byte that is not UTF-8: the listing gives each its own name, each name
// read back reaches its file, and writing, editing, copying, moving and trashing by such names act on those
// very bytes and on no other file.
TEST_F(RawNameFileTools, NamesListedAreGivenBackToTheirVeryFiles)
{
    const QString ff = withByte(QStringLiteral("a"), 0xff);
    const QString fe = withByte(QStringLiteral("a"), 0xfe);
    writeBytes(native(folder) + "/a\xff", "ff\n");
    writeBytes(native(folder) + "/a\xfe", "fe\n");
    writeBytes(native(folder) + "/a\xef\xbf\xbd", "replacement\n");

    const QString copied = withByte(QStringLiteral("c"), 0xfe);
    const QString moved = withByte(withByte(QStringLiteral("m"), 0xe9), 0x80);
    const QString made = withByte(QStringLiteral("new"), 0xff) + QStringLiteral("/b.txt");
    user.answers = {QStringLiteral("yes")};  // the move
    const QHash<QString, QString> messages = runCalls({
        {{QStringLiteral("l1"), QStringLiteral("list_directory"), pathArgument(folder)}},
        {{QStringLiteral("r1"), QStringLiteral("read_text_file"), pathArgument(folder + u'/' + ff)},
         {QStringLiteral("r2"), QStringLiteral("read_text_file"), pathArgument(fe)}},
        {{QStringLiteral("w1"), QStringLiteral("write_text_file"),
          {{QStringLiteral("path"), made}, {QStringLiteral("content"), QStringLiteral("made\n")}}},
         {QStringLiteral("e1"), QStringLiteral("edit_text_file"),
          {{QStringLiteral("path"), ff}, {QStringLiteral("old_text"), QStringLiteral("ff")}, {QStringLiteral("new_text"), QStringLiteral("FF")}}},
         {QStringLiteral("c1"), QStringLiteral("copy_item"),
          {{QStringLiteral("path"), fe}, {QStringLiteral("destination"), copied}}}},
        {{QStringLiteral("m1"), QStringLiteral("move_item"), {{QStringLiteral("path"), copied}, {QStringLiteral("destination"), moved}}},
         {QStringLiteral("x1"), QStringLiteral("read_multiple_files"),
          {{QStringLiteral("paths"), QJsonArray{ff, moved, made}}}}},
    });

    // The model reads each byte as the views show it, "\xff": a request's JSON holds no lone half of a pair.
    const QString listing = messages.value(QStringLiteral("l1"));
    for (const QString& name : {ff, fe, QStringLiteral("a\uFFFD")})
        EXPECT_TRUE(listing.split(u'\n').contains(rawname::readable(name))) << rawname::readable(listing).toStdString();
    EXPECT_TRUE(messages.value(QStringLiteral("r1")).endsWith(QStringLiteral("ff\n"))) << messages.value(QStringLiteral("r1")).toStdString();
    EXPECT_TRUE(messages.value(QStringLiteral("r2")).endsWith(QStringLiteral("fe\n"))) << messages.value(QStringLiteral("r2")).toStdString();
    const QString batch = messages.value(QStringLiteral("x1"));
    EXPECT_TRUE(batch.contains(QStringLiteral("FF\n")) && batch.contains(QStringLiteral("fe\n")) && batch.contains(QStringLiteral("made\n")))
        << rawname::readable(batch).toStdString();

    const QByteArray top = native(folder);
    EXPECT_EQ(readBytes(top + "/a\xff"), QByteArray("FF\n"));
    EXPECT_EQ(readBytes(top + "/a\xfe"), QByteArray("fe\n"));
    EXPECT_EQ(readBytes(top + "/a\xef\xbf\xbd"), QByteArray("replacement\n"));
    EXPECT_EQ(readBytes(top + "/new\xff/b.txt"), QByteArray("made\n"));
    EXPECT_FALSE(exists(top + "/c\xfe"));
    EXPECT_EQ(readBytes(top + "/m\xe9\x80"), QByteArray("fe\n"));
    EXPECT_FALSE(exists(top + "/new\xef\xbf\xbd")) << "no name of U+FFFD's bytes was made";
    EXPECT_FALSE(exists(top + "/m\xef\xbf\xbd\xef\xbf\xbd"));
    // No output nor code change of such a name: opened by a path, another file would be.
    for (const OutputFile& file : workspace->history().files)
        EXPECT_FALSE(file.url.localPath().contains(QChar(0xFFFD))) << file.url.localPath().toStdString();
    const ::Run* done = run(lastRun);
    ASSERT_TRUE(done && done->operations);
    qsizetype previews = 0;
    for (const ChatOperation& step : *done->operations) {
        if (step.codePreview && step.codePreview->filePath) {
            ++previews;
            EXPECT_FALSE(rawname::hasRawBytes(*step.codePreview->filePath)) << step.title.toStdString();
        }
    }
    EXPECT_EQ(previews, 0);

    // Trashed by its name, the file that goes is that one.
    user.answers = {QStringLiteral("yes")};
    const QHash<QString, QString> trashed = runCalls({{{QStringLiteral("t1"), QStringLiteral("trash_item"), pathArgument(fe)}}});
    EXPECT_FALSE(trashed.value(QStringLiteral("t1")).isEmpty());
    EXPECT_FALSE(exists(top + "/a\xfe")) << trashed.value(QStringLiteral("t1")).toStdString();
    EXPECT_TRUE(exists(top + "/a\xff"));
    EXPECT_TRUE(exists(top + "/a\xef\xbf\xbd"));
}

// A name that stands for no bytes of its own is refused with why, and nothing is written under another name.
TEST_F(RawNameFileTools, NamesThatStandForNoBytesOfTheirOwnAreRefused)
{
    struct Row {
        const char* what;
        QString name;
        QString said;
    };
    const Row rows[] = {
        {"a lone high surrogate", QStringLiteral("x") + QChar(0xD800), QStringLiteral("\\u{D800}")},
        {"a lone surrogate below the bytes' range", QStringLiteral("x") + QChar(0xDC41), QStringLiteral("\\u{DC41}")},
        {"bytes that form UTF-8", withByte(withByte(QStringLiteral("caf"), 0xc3), 0xa9), QStringLiteral("café")},
    };
    QList<ToolCallSpec> calls;
    for (qsizetype i = 0; i < qsizetype(std::size(rows)); ++i)
        calls.append({QStringLiteral("w%1").arg(i), QStringLiteral("write_text_file"),
                      {{QStringLiteral("path"), rows[i].name}, {QStringLiteral("content"), QStringLiteral("x\n")}}});
    const QHash<QString, QString> messages = runCalls({calls}, true, true);
    for (qsizetype i = 0; i < qsizetype(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i].what);
        const QString message = messages.value(QStringLiteral("w%1").arg(i));
        EXPECT_TRUE(message.contains(QStringLiteral("路径中"))) << message.toStdString();
        EXPECT_TRUE(message.contains(rows[i].said)) << message.toStdString();
    }
    QStringList left;
    DIR* listing = ::opendir(native(folder).constData());
    ASSERT_NE(listing, nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        if (QByteArrayView(entry->d_name) != "." && QByteArrayView(entry->d_name) != "..")
            left.append(rawname::readable(rawname::decoded(entry->d_name)));
    }
    ::closedir(listing);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

// A link of a name that is not UTF-8 leading out of the working folder is judged as the link it is: a write
// through it asks, and declined, nothing lands outside nor under another name inside.
TEST_F(RawNameFileTools, ALinkOfSuchANameIsJudgedByItsOwnBytes)
{
    const QByteArray outside = native(QDir(home.path()).canonicalPath()) + "/outside";
    ASSERT_EQ(::mkdir(outside.constData(), 0755), 0);
    ASSERT_EQ(::symlink(outside.constData(), (native(folder) + "/out\xff").constData()), 0);
    user.answers = {QStringLiteral("no")};
    const QHash<QString, QString> messages = runCalls({{{QStringLiteral("w1"), QStringLiteral("write_text_file"),
                                                         {{QStringLiteral("path"), withByte(QStringLiteral("out"), 0xff) + QStringLiteral("/evil.sh")},
                                                          {QStringLiteral("content"), QStringLiteral("echo hi\n")}}}}},
                                                      true);
    EXPECT_EQ(user.cards.size(), 1) << messages.value(QStringLiteral("w1")).toStdString();
    EXPECT_FALSE(exists(outside + "/evil.sh"));
    EXPECT_FALSE(exists(native(folder) + "/out\xef\xbf\xbd"));
}

// A folder whose path is not UTF-8 cannot be kept as the working folder (a file URL, a text to commands
// and the views): binding it, or running a command in it, says so rather than that it does not exist, and
// the turn keeps the folder it had.
TEST_F(RawNameFileTools, AFolderOfSuchANameIsNotTakenAsTheWorkingFolderAndSaysWhy)
{
    ASSERT_EQ(::mkdir((native(folder) + "/caf\xe9").constData(), 0755), 0);
    const QString raw = folder + u'/' + withByte(QStringLiteral("caf"), 0xe9);
    const QHash<QString, QString> messages =
        runCalls({{{QStringLiteral("b1"), QStringLiteral("bind_project_directory"), pathArgument(raw)},
                   {QStringLiteral("r1"), QStringLiteral("run_command"), {{QStringLiteral("command"), QStringLiteral("pwd")}, {QStringLiteral("cwd"), raw}}}},
                  {{QStringLiteral("l1"), QStringLiteral("list_directory"), pathArgument(QStringLiteral("."))}}});
    const QString why = QStringLiteral("工作目录的路径中有不是 UTF-8 的字节，无法用作工作目录：") + folder + QStringLiteral("/caf\\xe9");
    EXPECT_TRUE(messages.value(QStringLiteral("b1")).contains(why)) << messages.value(QStringLiteral("b1")).toStdString();
    EXPECT_TRUE(messages.value(QStringLiteral("r1")).contains(why)) << messages.value(QStringLiteral("r1")).toStdString();
    const QString listing = messages.value(QStringLiteral("l1"));
    EXPECT_TRUE(listing.startsWith(QStringLiteral("目录：") + folder + u'\n')) << rawname::readable(listing).toStdString();
    EXPECT_TRUE(listing.split(u'\n').contains(QStringLiteral("caf\\xe9"))) << rawname::readable(listing).toStdString();
}

TEST(RawNameFileToolsAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("RawNameFileTools.*"));
}
