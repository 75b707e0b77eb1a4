/*
 * Builds small folder trees under a temporary root and checks which paths AppLayout::of derives
 * from the program's folder. A folder share/tamsel beside the program's folder marks an
 * installation, with the host under lib/tamsel and the data under share/tamsel. Otherwise both are
 * expected in the program's own folder.
 */
#include "platform/AppLayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A tree of folders and files, the program's folder in it, and where the layout must point.
struct LayoutCase {
    const char* name;
    std::vector<const char*> folders;  // made under the root
    std::vector<const char*> files;    // made under the root
    const char* program;               // the program's folder, relative to the root
    bool installed;
    const char* host;       // relative to the root
    const char* dataFolder;  // relative to the root
};

void PrintTo(const LayoutCase& row, std::ostream* out)
{
    *out << row.name;
}

class AppLayoutOf : public testing::TestWithParam<LayoutCase> {};

TEST_P(AppLayoutOf, PointsAtTheCompanionsOfTheProgramsFolder)
{
    const LayoutCase& row = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Makes an absolute path under this test's own root, so rows cannot affect each other.
    const auto at = [&](const char* relative) { return root.path() + u'/' + QString::fromUtf8(relative); };
    for (const char* folder : row.folders)
        ASSERT_TRUE(QDir().mkpath(at(folder)));
    for (const char* file : row.files) {
        // Opening for writing is enough to create the file; it stays empty and is closed at the
        // end of each pass.
        QFile made(at(file));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    const AppLayout layout = AppLayout::of(at(row.program));
    EXPECT_EQ(layout.installed, row.installed);
    // The expected paths are cleaned because the layout gives them without doubled or trailing
    // slashes.
    EXPECT_EQ(layout.chromeHost, QDir::cleanPath(at(row.host)));
    EXPECT_EQ(layout.dataFolder, QDir::cleanPath(at(row.dataFolder)));
    EXPECT_EQ(layout.chromeExtension, QDir::cleanPath(at(row.dataFolder)) + QStringLiteral("/ChromeExtension"));
}

// The host path is derived without checking that the file exists, as the row without a host shows.
// The trailing slash of "p/bin/" must not shift the parent: the result is still p/lib and p/share.
// Neither another application's share folder nor a plain file named share/tamsel counts as an
// installation.
INSTANTIATE_TEST_SUITE_P(
    Trees, AppLayoutOf,
    testing::Values(
        LayoutCase{"installed_prefix", {"usr/bin", "usr/lib/tamsel", "usr/share/tamsel/ChromeExtension"},
                   {"usr/bin/tamsel", "usr/lib/tamsel/TamselChromeHost"}, "usr/bin", true,
                   "usr/lib/tamsel/TamselChromeHost", "usr/share/tamsel"},
        LayoutCase{"installed_without_its_host_still_points_into_lib", {"opt/x/bin", "opt/x/share/tamsel"}, {},
                   "opt/x/bin", true, "opt/x/lib/tamsel/TamselChromeHost", "opt/x/share/tamsel"},
        LayoutCase{"program_folder_with_a_trailing_slash", {"p/bin", "p/share/tamsel"}, {}, "p/bin/", true,
                   "p/lib/tamsel/TamselChromeHost", "p/share/tamsel"},
        LayoutCase{"build_tree", {"build/bin/ChromeExtension", "build/tests"},
                   {"build/bin/Tamsel", "build/bin/TamselChromeHost"}, "build/bin", false,
                   "build/bin/TamselChromeHost", "build/bin"},
        LayoutCase{"build_tree_beside_another_apps_share", {"build/bin", "build/share/other"}, {}, "build/bin", false,
                   "build/bin/TamselChromeHost", "build/bin"},
        LayoutCase{"a_file_named_share_tamsel_is_no_install", {"q/bin", "q/share"}, {"q/share/tamsel"}, "q/bin", false,
                   "q/bin/TamselChromeHost", "q/bin"}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// An empty folder must give empty paths, not ones relative to the working directory or the file
// system's root.
TEST(AppLayout, NoProgramFolderGivesNoPaths)
{
    const AppLayout layout = AppLayout::of(QString());
    EXPECT_FALSE(layout.installed);
    EXPECT_TRUE(layout.chromeHost.isEmpty());
    EXPECT_TRUE(layout.chromeExtension.isEmpty());
    EXPECT_TRUE(layout.dataFolder.isEmpty());
}

}  // namespace
