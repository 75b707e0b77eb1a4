/*
 * Follows a path argument through the steps LocalFilePaths applies to it. Purely textual
 * normalization comes first, then path() picks a base folder and rejects unusable text, and then
 * resolved() and its relatives follow symbolic links on disk. The argument tests run against a
 * temporary home, and the link tests share a small folder tree built afresh for each test. Folder
 * creation is checked last.
 */
#include "FileTestSupport.h"

#include "base/Errors.h"
#include "files/LocalFilePaths.h"
#include "support/TempHome.h"

#include <QDir>
#include <QJsonValue>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace filetest;

TEST(LocalFilePaths, NormalizesLexically)
{
    // A relative input is taken from the root. The first ".." removes b, the second removes a, the
    // third has nothing left to remove, and then c and d are added, with the doubled slash
    // counting as one.
    EXPECT_EQ(LocalFiles::normalized(QStringLiteral("a/./b/../../../c//d")), QStringLiteral("/c/d"));
    EXPECT_EQ(LocalFiles::normalized(QStringLiteral("/..")), QStringLiteral("/"));
    EXPECT_EQ(LocalFiles::normalized(QStringLiteral("/x/y/../z/")), QStringLiteral("/x/z"));
}

namespace {

// A row expects either a path or an error: when error is filled in, expected is not looked at.
struct PathRow {
    const char* name;
    QJsonValue value;
    QJsonValue base;
    bool bound;          // a bound directory "/bound/dir"
    QString expected;    // "@home", "@product" and "@documents" stand for those folders
    QString error;
    friend void PrintTo(const PathRow& row, std::ostream* out) { *out << row.name; }
};

const QString kInvalid = QStringLiteral("请提供有效的本机文件路径。");
const QString kUnknownBase = QStringLiteral("无法识别文件位置。");
// Undefined is what QJsonObject::value gives for a missing key, so it stands for an argument left
// out, unlike a JSON null.
const QJsonValue kAbsent(QJsonValue::Undefined);

}  // namespace

class PathArgumentTest : public ::testing::TestWithParam<PathRow> {};

TEST_P(PathArgumentTest, ResolvesAgainstBaseKeywords)
{
    const PathRow& row = GetParam();
    // Built before the call so that the home, documents and default folders lie in a temporary
    // place.
    TempHome home;
    const std::optional<QString> bound = row.bound ? std::optional<QString>(QStringLiteral("/bound/dir")) : std::nullopt;
    if (!row.error.isEmpty()) {
        EXPECT_EQ(messageOf([&] { LocalFiles::path(row.value, row.base, bound); }), row.error);
        return;
    }
    // The home folder differs from run to run, so rows hold placeholders that are filled in here.
    QString expected = row.expected;
    expected.replace(QStringLiteral("@product"), home.path() + QStringLiteral("/Documents/Tamsel"));
    expected.replace(QStringLiteral("@documents"), home.path() + QStringLiteral("/Documents"));
    expected.replace(QStringLiteral("@home"), home.path());
    EXPECT_EQ(LocalFiles::path(row.value, row.base, bound), expected);
    // The default folder has to exist as a directory once path() has returned.
    if (row.expected.startsWith(QStringLiteral("@product"))) {
        EXPECT_TRUE(QFileInfo(home.path() + QStringLiteral("/Documents/Tamsel")).isDir());
    }
}

// The rows fall into groups. Leading blanks are part of a file name and stay, but blanks alone are
// refused, as are control characters, line separators and invisible direction marks. "~" and
// absolute paths ignore the base, which is why the unknown base "nowhere" does no harm there.
// "~bob/x" is an ordinary relative name. ".." may leave the base: "../x" under /bound/dir gives
// /bound/x. An unknown base text is an error, while a base that is not text falls back to the
// bound directory.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathArgumentTest,
    ::testing::Values(
        PathRow{"DotIsTheBoundDirectory", QStringLiteral("."), kAbsent, true, QStringLiteral("/bound/dir"), {}},
        PathRow{"DotWithoutBindingIsTheProductFolder", QStringLiteral("."), kAbsent, false, QStringLiteral("@product"), {}},
        PathRow{"LeadingBlanksKept", QStringLiteral("  a.txt"), kAbsent, true, QStringLiteral("/bound/dir/  a.txt"), {}},
        PathRow{"BlanksOnly", QStringLiteral("   "), kAbsent, true, {}, kInvalid},
        PathRow{"TabInside", QStringLiteral("a\tb"), kAbsent, true, {}, kInvalid},
        PathRow{"LineBreakInside", QStringLiteral("a\nb"), kAbsent, true, {}, kInvalid},
        PathRow{"FormatCharacterInside", QStringLiteral("a\u200Eb"), kAbsent, true, {}, kInvalid},
        PathRow{"LineSeparatorInside", QStringLiteral("a\u2028b"), kAbsent, true, {}, kInvalid},
        PathRow{"ParagraphSeparatorInside", QStringLiteral("a\u2029b"), kAbsent, true, {}, kInvalid},
        PathRow{"RightToLeftOverrideInside", QStringLiteral("a\u202Eb"), kAbsent, true, {}, kInvalid},
        PathRow{"EmbeddingInside", QStringLiteral("a\u202Ab"), kAbsent, true, {}, kInvalid},
        PathRow{"IsolateInside", QStringLiteral("a\u2066b"), kAbsent, true, {}, kInvalid},
        PathRow{"PopIsolateInside", QStringLiteral("a\u2069b"), kAbsent, true, {}, kInvalid},
        PathRow{"NotText", QJsonValue(3), kAbsent, true, {}, kInvalid},
        PathRow{"Absent", kAbsent, kAbsent, true, {}, kInvalid},
        PathRow{"TildeIgnoresBase", QStringLiteral("~"), QStringLiteral("desktop"), true, QStringLiteral("@home"), {}},
        PathRow{"TildeSlashWithDotDot", QStringLiteral("~/dir/../f.txt"), kAbsent, true, QStringLiteral("@home/f.txt"), {}},
        PathRow{"TildeUserIsRelative", QStringLiteral("~bob/x"), kAbsent, true, QStringLiteral("/bound/dir/~bob/x"), {}},
        PathRow{"AbsoluteNormalized", QStringLiteral("/a/b/../c//d"), QStringLiteral("nowhere"), true, QStringLiteral("/a/c/d"), {}},
        PathRow{"DotDotLeavesTheBase", QStringLiteral("../x"), kAbsent, true, QStringLiteral("/bound/x"), {}},
        PathRow{"HomeBase", QStringLiteral("notes.md"), QStringLiteral("home"), true, QStringLiteral("@home/notes.md"), {}},
        PathRow{"DocumentsBase", QStringLiteral("r.txt"), QStringLiteral("documents"), true, QStringLiteral("@documents/r.txt"), {}},
        PathRow{"DesktopBase", QStringLiteral("d"), QStringLiteral("desktop"), true, QStringLiteral("@home/Desktop/d"), {}},
        PathRow{"DownloadsBase", QStringLiteral("d"), QStringLiteral("downloads"), true, QStringLiteral("@home/Downloads/d"), {}},
        PathRow{"BaseInOtherCase", QStringLiteral("d"), QStringLiteral("Desktop"), true, {}, kUnknownBase},
        PathRow{"BaseNotTextIsWorkspace", QStringLiteral("d"), QJsonValue(7), true, QStringLiteral("/bound/dir/d"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalFilePaths, DesktopFollowsUserDirs)
{
    // The desktop name comes from user-dirs.dirs in this home's configuration folder, with $HOME
    // expanded, and not from a fixed "Desktop".
    TempHome home;
    writeAll(home.configHome() + QStringLiteral("/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    EXPECT_EQ(LocalFiles::path(QStringLiteral("a"), QStringLiteral("desktop"), std::nullopt), home.path() + QStringLiteral("/桌面/a"));
}

// The tree has a real folder, "linked" pointing to it, "file-link" inside it pointing to file.txt,
// and "dangling" pointing to a name that is never created.
class ResolveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder may itself be reached through a link. Resolving it first keeps the
        // expected paths comparable with the resolved results.
        m_root = LocalFiles::resolved(m_dir.path());
        QDir().mkpath(m_root + QStringLiteral("/real/sub"));
        writeAll(m_root + QStringLiteral("/real/file.txt"), "x");
        makeLink(m_root + QStringLiteral("/real"), m_root + QStringLiteral("/linked"));
        makeLink(m_root + QStringLiteral("/real/file.txt"), m_root + QStringLiteral("/real/file-link"));
        makeLink(m_root + QStringLiteral("/nowhere"), m_root + QStringLiteral("/dangling"));
    }
    QString at(const char* relative) const { return m_root + QLatin1Char('/') + QString::fromUtf8(relative); }

    QTemporaryDir m_dir;
    QString m_root;
};

TEST_F(ResolveTest, ResolvesLinksAndKeepsAMissingTail)
{
    EXPECT_EQ(LocalFiles::resolved(at("linked/file.txt")), at("real/file.txt"));
    // The part that exists is resolved and the missing rest is appended as it stands, so
    // linked/new/deeper becomes real/new/deeper.
    EXPECT_EQ(LocalFiles::resolved(at("linked/new/deeper")), at("real/new/deeper"));
    EXPECT_EQ(messageOf([&] { LocalFiles::resolved(at("dangling")); }), QStringLiteral("路径中有失效的符号链接：") + at("dangling"));
    // The message names the broken link itself, not the longer path that was asked for.
    EXPECT_EQ(messageOf([&] { LocalFiles::resolved(at("dangling/below")); }), QStringLiteral("路径中有失效的符号链接：") + at("dangling"));
    // A regular file in the middle of a path is a real failure and not a missing tail. Only the
    // start is compared, since a system-dependent reason follows.
    EXPECT_TRUE(messageOf([&] { LocalFiles::resolved(at("real/file.txt/below")); })
                    .startsWith(QStringLiteral("无法完成文件操作：") + at("real/file.txt/below") + QLatin1Char('\n')));
}

// Trash and move act on the link, so only its parent folder is resolved: linked/file-link becomes
// real/file-link. Reading follows the last link too and ends at real/file.txt.
TEST_F(ResolveTest, ItemToolsKeepTheNamedLink)
{
    const QStringList link{at("linked/file-link")};
    EXPECT_EQ(LocalFiles::resolveTargets(LocalFiles::Operation::trashItem, link), QStringList{at("real/file-link")});
    EXPECT_EQ(LocalFiles::resolveTargets(LocalFiles::Operation::moveItem, link), QStringList{at("real/file-link")});
    EXPECT_EQ(LocalFiles::resolveTargets(LocalFiles::Operation::readTextFile, link), QStringList{at("real/file.txt")});
    // A dangling link named as the item is fine for trash; reading through it is not.
    EXPECT_EQ(LocalFiles::resolveTargets(LocalFiles::Operation::trashItem, {at("dangling")}), QStringList{at("dangling")});
    // The root has no last component to split off and must come back unchanged.
    EXPECT_EQ(LocalFiles::resolveTargets(LocalFiles::Operation::trashItem, {QStringLiteral("/")}), QStringList{QStringLiteral("/")});
}

TEST_F(ResolveTest, NotesShowTheActualLocation)
{
    // The actual location is added only where it differs from the given path, so the second entry
    // stays bare.
    EXPECT_EQ(LocalFiles::locationNotes({at("linked/file.txt"), at("real/file.txt")}, {at("real/file.txt"), at("real/file.txt")}),
              (QStringList{at("linked/file.txt") + QStringLiteral("（实际位置 ") + at("real/file.txt") + QStringLiteral("）"),
                           at("real/file.txt")}));
    // Each root is paired with its resolved form. A missing root is kept, but the dangling one is
    // dropped without an error, so three inputs give two pairs.
    const auto roots = LocalFiles::resolveRoots({at("linked"), at("missing-root/x"), at("dangling")});
    ASSERT_EQ(roots.size(), 2);
    EXPECT_EQ(roots[0], qMakePair(at("linked"), at("real")));
    EXPECT_EQ(roots[1], qMakePair(at("missing-root/x"), at("missing-root/x")));
}

TEST(LocalFilePaths, CreatesFoldersButNotOverAFile)
{
    QTemporaryDir dir;
    LocalFiles::createFolders(dir.filePath(QStringLiteral("a/b/c")));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("a/b/c"))).isDir());
    LocalFiles::createFolders(dir.filePath(QStringLiteral("a/b")));  // existing: fine
    writeAll(dir.filePath(QStringLiteral("file")), "x");
    // Starts at 0, which is not EEXIST, so the check fails if no FileError is thrown.
    int code = 0;
    messageOf([&] { LocalFiles::createFolders(dir.filePath(QStringLiteral("file"))); }, &code);
    EXPECT_EQ(code, EEXIST);
}
