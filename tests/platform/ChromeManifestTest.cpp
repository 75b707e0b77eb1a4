#include "platform/AppPaths.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Where the manifest lies and how XDG_CONFIG_HOME is set, against whether the host counts as installed.
struct ManifestCase {
    const char* name;
    const char* configHome;  // "~/" names the temporary home; nullptr unsets XDG_CONFIG_HOME
    const char* manifest;    // relative to the home; nullptr: none written
    bool folder;             // the manifest's name taken by a folder
    bool installed;
};

void PrintTo(const ManifestCase& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeManifest : public testing::TestWithParam<ManifestCase> {};

TEST_P(ChromeManifest, IsFoundInChromeOrChromiumUnderTheConfigHome)
{
    const ManifestCase& row = GetParam();
    TempHome home;
    if (row.configHome)
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(QString::fromUtf8(row.configHome).replace(u'~', home.path())));
    else
        qunsetenv("XDG_CONFIG_HOME");
    if (row.manifest && row.folder)
        ASSERT_TRUE(QDir().mkpath(home.path() + u'/' + QString::fromUtf8(row.manifest)));
    else if (row.manifest)
        home.writeFile(QString::fromUtf8(row.manifest), "{}");
    EXPECT_EQ(apppaths::chromeManifestInstalled(), row.installed);
}

const char* const chromeAt = ".config/google-chrome/NativeMessagingHosts/com.tamsel.chrome.json";
const char* const chromiumAt = ".config/chromium/NativeMessagingHosts/com.tamsel.chrome.json";

INSTANTIATE_TEST_SUITE_P(
    Paths, ChromeManifest,
    testing::Values(ManifestCase{"none", "~/.config", nullptr, false, false},
                    ManifestCase{"chrome", "~/.config", chromeAt, false, true},
                    ManifestCase{"chromium", "~/.config", chromiumAt, false, true},
                    ManifestCase{"chrome_under_a_moved_config_home", "~/settings",
                                 "settings/google-chrome/NativeMessagingHosts/com.tamsel.chrome.json", false, true},
                    ManifestCase{"chromium_under_a_moved_config_home", "~/settings",
                                 "settings/chromium/NativeMessagingHosts/com.tamsel.chrome.json", false, true},
                    ManifestCase{"home_config_ignored_when_config_home_is_moved", "~/settings", chromeAt, false, false},
                    ManifestCase{"unset_config_home_reads_home_config", nullptr, chromiumAt, false, true},
                    ManifestCase{"relative_config_home_reads_home_config", "relative/path", chromeAt, false, true},
                    ManifestCase{"other_host_name_is_not_ours", "~/.config",
                                 ".config/google-chrome/NativeMessagingHosts/com.other.host.json", false, false},
                    ManifestCase{"a_folder_is_no_manifest", "~/.config", chromeAt, true, false}),
    [](const testing::TestParamInfo<ManifestCase>& info) { return std::string(info.param.name); });

}  // namespace
