// The files the app reads at start, each replaced by what is not a regular
// file: a FIFO, a link to /dev/zero, a device node of the test's own and a
// link to it. The app starts, names the file, writes nothing there, and the
// thing in its place is left exactly as it was.
#include "../UiTestSupport.h"
#include "support/OrdinaryUser.h"

#include "library/LibrarySpaceStore.h"
#include "platform/AppPaths.h"
#include "schedule/PromptSkill.h"
#include "schedule/ScheduledLibrary.h"
#include "ui/app/TamselApp.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The path is a function because it depends on the home in force: the table is built before a test
// has made its TempHome, and each row of the test gets another one.
struct StartFile {
    const char* name;
    std::function<QString()> path;
};

// One kind of thing to put in a file's place. Rows marked asRoot create a device node and are
// passed over for other users.
struct Stand {
    const char* name;
    bool asRoot;
    // Puts the stand-in at path (device: a node made for the test); false when it could not.
    std::function<bool(const QString& path, const QString& device)> make;
};

// What must stay equal for a file to count as untouched: type and permissions, inode, device
// number and size. A replacement by rename would show as another inode, an append to a regular
// file as another size.
struct Identity {
    mode_t mode = 0;
    ino_t inode = 0;
    dev_t device = 0;
    off_t size = 0;
    bool operator==(const Identity&) const = default;
};

// With follow the answer describes what a link points at, without it the link itself. For anything
// but a link the two agree. Empty when the path cannot be examined, as for a dangling link.
std::optional<Identity> identity(const QString& path, bool follow)
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if ((follow ? ::stat(native.constData(), &info) : ::lstat(native.constData(), &info)) != 0)
        return std::nullopt;
    // The device is st_rdev, the number a node stands for, not the file system it lies on. A
    // link's own size is only the length of its target's path, so it is recorded as 0.
    return Identity{info.st_mode, info.st_ino, info.st_rdev, S_ISLNK(info.st_mode) ? 0 : info.st_size};
}

bool makeDevice(const QString& path)
{
    // The numbers of /dev/null: writing to it would do no harm, and no write may reach it.
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

const StartFile kFiles[] = {
    {"settings", [] { return apppaths::settingsFile(); }},
    {"history", [] { return apppaths::appData() + QStringLiteral("/workspace.json"); }},
    {"automation", [] { return apppaths::appData() + QStringLiteral("/automation.json"); }},
    {"bound folders", [] { return apppaths::appData() + QStringLiteral("/bound-folders.json"); }},
    {"library index", [] { return apppaths::librarySpace() + QStringLiteral("/library.json"); }},
};

// Opening these like an ordinary file could hang the start: a blocking read-only open of a FIFO
// waits for a writer, and /dev/zero never reaches an end. That the app comes back at all is thus
// part of what each row checks.
const Stand kStands[] = {
    {"a FIFO", false, [](const QString& path, const QString&) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
    {"a link to /dev/zero", false,
     [](const QString& path, const QString&) { return ::symlink("/dev/zero", QFile::encodeName(path).constData()) == 0; }},
    {"a device node", true, [](const QString& path, const QString&) { return makeDevice(path); }},
    {"a link to a device node", true,
     [](const QString& path, const QString& device) {
         // The node is made first and the link second; a failure of either yields false, which
         // stops the test at its assertion.
         return makeDevice(device) && ::symlink(QFile::encodeName(device).constData(), QFile::encodeName(path).constData()) == 0;
     }},
};

// Starts the app, uses every store once, and quits; returns the notice shown.
QString startAndUse()
{
    // Declared before the app, which keeps a pointer to it in its options, so that it is destroyed
    // last.
    FileUserDefaults defaults(apppaths::settingsFile());
    TamselApp::Options options;
    options.defaults = &defaults;
    options.version = QStringLiteral("1.2.3");
    options.checkUpdates = false;
    TamselApp app(options);
    async::runBlocking(app.start());
    Workspace& workspace = app.workspace();
    workspace.setDraft(QStringLiteral("草稿"));
    PromptSkill skill;
    skill.title = QStringLiteral("周报");
    skill.prompt = QStringLiteral("整理本周进展");
    // A store whose file has been replaced may refuse to save by throwing. That is accepted here:
    // the caller judges by the notice and by the file's identity, and the remaining stores must
    // still be used.
    try {
        workspace.library().save(skill);
    } catch (const std::exception&) {
    }
    try {
        async::runBlocking(app.library().create(MaterialTemplate::checklist, QStringLiteral("清单")));
    } catch (const std::exception&) {
    }
    // Gives the settings a changed value, so that sync has something to write even in the row
    // where the settings file is the one replaced.
    defaults.setValue(QStringLiteral("Tamsel.test.value"), 1);
    defaults.sync();
    // Waits for the workspace's pending writes before the notice is read and the app is destroyed,
    // so the caller compares identities after they are done.
    async::runBlocking(workspace.flushed());
    return workspace.notice().value_or(QString());
}

}  // namespace

TEST(StartFiles, WhatIsNotARegularFileIsNamedAndLeftAlone)
{
    const bool root = ::geteuid() == 0;
    for (const StartFile& file : kFiles) {
        for (const Stand& stand : kStands) {
            const std::string row = std::string(file.name) + " as " + stand.name;
            if (stand.asRoot && !root)
                continue;  // mknod needs root; the FIFO and the link rows still run
            // A new home for each pair, so exactly one file is replaced at a time and the notice
            // can only be about that one.
            TempHome home;
            QTemporaryDir devices;
            const QString path = file.path();
            const QString device = devices.filePath(QStringLiteral("node"));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << row;
            ASSERT_TRUE(stand.make(path, device)) << row;
            // Taken both ways before the start: the first catches a link swapped for a file, the
            // second a change to what the link leads to.
            const std::optional<Identity> placed = identity(path, false);
            const std::optional<Identity> target = identity(path, true);

            const QString notice = startAndUse();

            EXPECT_TRUE(notice.contains(path)) << row << ": " << notice.toStdString();
            EXPECT_EQ(identity(path, false), placed) << row;
            EXPECT_EQ(identity(path, true), target) << row;
            // Only the row that links to a device node creates this path. The node must still be a
            // character device with its number, not a regular file written over it.
            if (QFileInfo::exists(device)) {
                const std::optional<Identity> node = identity(device, false);
                ASSERT_TRUE(node) << row;
                EXPECT_TRUE(S_ISCHR(node->mode)) << row;
                EXPECT_EQ(node->device, makedev(1, 3)) << row;
            }
        }
    }
}

TEST(StartFiles, ALinkToARegularFileIsReadAndWrittenThrough)
{
    TempHome home;
    QTemporaryDir dotfiles;
    const QString real = dotfiles.filePath(QStringLiteral("tamsel.conf"));
    const QString path = apppaths::settingsFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile seed(real);
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        seed.write("[General]\nTamsel.seeded=kept\n");
    }
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(path).constData()), 0);
    {
        FileUserDefaults defaults(path);
        EXPECT_EQ(defaults.string(QStringLiteral("Tamsel.seeded")), QStringLiteral("kept"));
        EXPECT_EQ(defaults.problem(), std::nullopt);
        defaults.setValue(QStringLiteral("Tamsel.added"), QStringLiteral("there"));
        defaults.sync();
        EXPECT_EQ(defaults.problem(), std::nullopt);
    }
    // Saving by renaming a new file onto the path would turn the link into a regular file and
    // leave the real one stale; this and the read below exclude both.
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    QFile written(real);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("Tamsel.added=there"));
}

TEST(StartFiles, SettingsTheAppCannotReadAreNamedAndNotSavedOver)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a file whatever its mode";
    TempHome home;
    const QString path = apppaths::settingsFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile seed(path);
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        seed.write("[General]\nTamsel.seeded=kept\n");
    }
    // The mode is removed only after seeding, since the seed itself needs to open the file for
    // writing.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    FileUserDefaults defaults(path);
    ASSERT_TRUE(defaults.problem());
    EXPECT_TRUE(defaults.problem()->contains(path));
    defaults.setValue(QStringLiteral("Tamsel.added"), 1);
    // There is a value waiting to be saved, so this sync is the moment at which the unread
    // contents could be lost. The bytes are compared whole once the mode is restored.
    defaults.sync();
    ::chmod(QFile::encodeName(path).constData(), 0600);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("[General]\nTamsel.seeded=kept\n"));
}

TEST(StartFilesAsUser, UnreadableSettingsHoldForAnOrdinaryUser)
{
    // Runs the test above by its full name, so that it is also exercised when the suite runs as
    // root, where it skips itself. Renaming that test means changing this string too.
    testsupport::runAsOrdinaryUser(QStringLiteral("StartFiles.SettingsTheAppCannotReadAreNamedAndNotSavedOver"));
}
