#include "platform/CommandSandbox.h"
#include "platform/CoverMasks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct MaskRow {
    const char* name;
    QStringList files;     // covered, relative to the test's folder
    QStringList apart;     // relative likewise
    QStringList masked;    // the folders masked, relative
    QStringList oneByOne;  // the files left to a bind each, relative
    friend void PrintTo(const MaskRow& row, std::ostream* out) { *out << row.name; }
};

class CoverMasks : public ::testing::TestWithParam<MaskRow> {};

TEST_P(CoverMasks, CoverAFolderOfSeveralInOneMountAndLeaveTheRestToBinds)
{
    const MaskRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    const auto absolute = [&](const QStringList& relative) {
        QStringList out;
        for (const QString& path : relative)
            out.append(root + u'/' + path);
        return out;
    };
    for (const QString& file : absolute(row.files)) {
        QDir().mkpath(QFileInfo(file).path());
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("-----BEGIN PRIVATE KEY-----\n");
    }
    QFile::remove(root + QStringLiteral("/gone/a.pem"));
    QFile::remove(root + QStringLiteral("/gone/b.pem"));
    QDir().rmdir(root + QStringLiteral("/gone"));
    // A folder of the suite's own mode: the merged folder shows it.
    QFile::setPermissions(root + QStringLiteral("/suite/certdata"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther);

    const covermasks::Split split = covermasks::make(absolute(row.files), absolute(row.apart), root + QStringLiteral("/masks"));

    QStringList masked;
    for (const commandsandbox::ScopedView::Mask& mask : split.masks) {
        masked.append(mask.folder);
        ASSERT_FALSE(mask.mask.startsWith(mask.folder + u'/'));
        // Every covered name of the folder is there empty, and nothing else.
        QStringList expected;
        for (const QString& file : absolute(row.files)) {
            if (QFileInfo(file).path() == mask.folder && !expected.contains(QFileInfo(file).fileName()))
                expected.append(QFileInfo(file).fileName());
        }
        expected.sort();
        EXPECT_EQ(QDir(mask.mask).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);
        for (const QString& name : expected)
            EXPECT_EQ(QFileInfo(mask.mask + u'/' + name).size(), 0) << name.toStdString();
        struct stat shown {};
        struct stat top {};
        ASSERT_EQ(::stat(QFile::encodeName(mask.folder).constData(), &shown), 0);
        ASSERT_EQ(::stat(QFile::encodeName(mask.mask).constData(), &top), 0);
        EXPECT_EQ(shown.st_mode & 0777, top.st_mode & 0777);
        EXPECT_EQ(shown.st_mtim.tv_sec, top.st_mtim.tv_sec);
    }
    EXPECT_EQ(masked, absolute(row.masked));
    EXPECT_EQ(split.files, absolute(row.oneByOne));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CoverMasks,
    ::testing::Values(
        MaskRow{"SeveralInOneFolder",
                {"suite/certdata/keycert.pem", "suite/certdata/ssl_key.pem", "suite/certdata/.pypirc"},
                {},
                {"suite/certdata"},
                {}},
        MaskRow{"OneAloneKeepsItsBind", {"pkg/.npmrc", "suite/certdata/a.pem", "suite/certdata/b.pem"}, {}, {"suite/certdata"}, {"pkg/.npmrc"}},
        MaskRow{"TheSameFileTwiceIsOne", {"pkg/.npmrc", "pkg/.npmrc"}, {}, {}, {"pkg/.npmrc"}},
        MaskRow{"InsideAWorkingFolderEachKeepsItsBind", {"work/keys/a.pem", "work/keys/b.pem"}, {"work"}, {}, {"work/keys/a.pem", "work/keys/b.pem"}},
        MaskRow{"HoldingAWorkingFolderEachKeepsItsBind", {"outer/a.pem", "outer/b.pem"}, {"outer/work"}, {}, {"outer/a.pem", "outer/b.pem"}},
        MaskRow{"AFolderGoneMeanwhileKeepsItsBinds", {"gone/a.pem", "gone/b.pem"}, {}, {}, {"gone/a.pem", "gone/b.pem"}},
        MaskRow{"EachFolderItsOwnMask",
                {"v1/test/a.pem", "v2/test/a.pem", "v1/test/b.pem", "v2/test/b.pem"},
                {},
                {"v1/test", "v2/test"},
                {}}),
    [](const ::testing::TestParamInfo<MaskRow>& info) { return std::string(info.param.name); });

// The mask is the overlay's top layer, over the folder as it is, mounted before what is covered inside it.
TEST(CoverMasks, AreMountedOverTheToolchainBeforeWhatIsCoveredInside)
{
    commandsandbox::ScopedView view;
    view.toolchains = {QStringLiteral("/h/.pyenv")};
    view.overlays = {{QStringLiteral("/w/project"), QStringLiteral("/s/upper"), QStringLiteral("/s/work")}};
    view.masks = {{QStringLiteral("/h/.pyenv/lib/test/certdata"), QStringLiteral("/r/masks/0")}};
    view.hiddenFolders = {QStringLiteral("/h/.pyenv/lib/test/certdata/.git")};
    view.hiddenFiles = {QStringLiteral("/h/.pyenv/pip.conf")};
    view.emptyFolder = QStringLiteral("/e/folder");
    view.emptyFile = QStringLiteral("/e/file");
    view.cwd = QStringLiteral("/w/project");
    const QStringList args = commandsandbox::scopedArguments(view, QStringLiteral("/bin/zsh"), {QStringLiteral("-lc"), QStringLiteral("ls")});
    const qsizetype toolchain = args.indexOf(QStringLiteral("/h/.pyenv"));
    const qsizetype mask = args.indexOf(QStringLiteral("/r/masks/0"));
    ASSERT_GE(toolchain, 0);
    ASSERT_GE(mask, 3);
    EXPECT_EQ(args.mid(mask - 3, 5), (QStringList{"--overlay-src", "/h/.pyenv/lib/test/certdata", "--overlay-src", "/r/masks/0", "--ro-overlay"}));
    EXPECT_EQ(args[mask + 2], QStringLiteral("/h/.pyenv/lib/test/certdata"));
    EXPECT_GT(mask, args.indexOf(QStringLiteral("/s/upper")));
    const qsizetype inside = args.indexOf(QStringLiteral("/h/.pyenv/lib/test/certdata/.git"));
    EXPECT_GT(inside, mask);
    EXPECT_EQ(args[inside - 2], QStringLiteral("--ro-bind"));
    EXPECT_EQ(args[inside - 1], QStringLiteral("/e/folder"));
    EXPECT_GT(args.indexOf(QStringLiteral("/h/.pyenv/pip.conf")), toolchain);
    EXPECT_EQ(args.mid(args.size() - 7), (QStringList{"--remount-ro", "/", "--chdir", "/w/project", "/bin/zsh", "-lc", "ls"}));
}

}  // namespace
