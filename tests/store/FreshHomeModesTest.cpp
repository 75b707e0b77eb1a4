// On a fresh home the history, the settings and their folders are the user's alone.
#include "WorkspaceTestSupport.h"

#include "platform/AppPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Gives the permission bits with setuid, setgid and sticky. A failed stat gives mode_t(-1), which
// no row expects, so a missing file fails the comparison instead of slipping through.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

// The usual umask for the length of a test.
struct UsualUmask {
    mode_t saved = ::umask(022);
    ~UsualUmask() { ::umask(saved); }
};

TEST(FreshHomeModes, HistoryAndSettingsAreCreatedForTheUserAlone)
{
    // Under 022 a plain create would give 0644 and 0755, so the 0600 and 0700 below show that
    // tighter modes were asked for. It stands before the home, so what the home makes falls under
    // it too.
    UsualUmask umask;
    storetest::WorkspaceHome home;
    {
        auto workspace = home.open();
        workspace->setDraft(QStringLiteral("x"));
        ASSERT_TRUE(async::runBlocking(workspace->persist()));
    }
    const struct {
        const char* name;
        QString path;
        mode_t mode;
    } rows[] = {
        {"app folder", home.appFolder(), 0700},
        {"history", home.historyPath(), 0600},
        {"settings folder", QFileInfo(apppaths::settingsFile()).absolutePath(), 0700},
        {"settings", apppaths::settingsFile(), 0600},
    };
    {
        FileUserDefaults settings(apppaths::settingsFile());
        settings.setValue(QStringLiteral("Halvex.currentModel"), QStringLiteral("m"));
        settings.sync();
    }
    for (const auto& row : rows)
        EXPECT_EQ(modeOf(row.path), row.mode) << row.name << std::oct << " is " << modeOf(row.path);

    // A mode the user chose stays through later saves.
    ASSERT_EQ(::chmod(QFile::encodeName(home.historyPath()).constData(), 0640), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(apppaths::settingsFile()).constData(), 0640), 0);
    {
        // The second session saves over both files. 0640 is neither the 0600 of a fresh file nor
        // the 0644 the umask would leave, so a save that put a new file in place without carrying
        // the mode over would show.
        auto workspace = home.open();
        ASSERT_TRUE(async::runBlocking(workspace->persist()));
        FileUserDefaults settings(apppaths::settingsFile());
        settings.setValue(QStringLiteral("Halvex.currentModel"), QStringLiteral("n"));
        settings.sync();
    }
    EXPECT_EQ(modeOf(home.historyPath()), mode_t(0640));
    EXPECT_EQ(modeOf(apppaths::settingsFile()), mode_t(0640));
}

}  // namespace
