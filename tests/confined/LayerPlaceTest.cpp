// The place of the layers at the top of a folder's mount: a run's folder is
// made in it only when it is the user's alone (made again when it went), and
// it goes with its last layer, by rmdir alone.
#include "support/OrdinaryUser.h"

#include "confined/LayerPlace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

// The effective uid is part of the name, so uid 1000 gives ".tamsel-layers-1000"; the rows that
// expect a folder hold only while makeRunFolder accepts this same name.
QString placeName()
{
    return QStringLiteral(".tamsel-layers-") + QString::number(::geteuid());
}

QString runName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Reads with lstat, so a link gives its own mode and not its target's. A path that cannot be read
// gives 0, which fails a comparison with 0700.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// Built anew for each row. The members initialise in this order, each path from the ones above it,
// so they cannot be reordered freely; place is only named here, and a row decides what lies there.
struct Top {
    QTemporaryDir dir;
    QString top = QDir(dir.path()).canonicalPath() + QStringLiteral("/top");
    QString place = top + u'/' + placeName();
    QString elsewhere = QDir(dir.path()).canonicalPath() + QStringLiteral("/elsewhere");
    Top()
    {
        QDir().mkpath(top);
        // Given mode 0700 next, so that a link to it is refused for being a link and not for its
        // target's mode.
        QDir().mkpath(elsewhere);
        ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    }
};

TEST(LayerPlace, ARunsFolderIsMadeOnlyInAPlaceOfTheUsersAlone)
{
    struct Row {
        const char* name;
        std::function<void(const Top&)> make;
        bool made;
    };
    // Modes are set by chmod, as the umask would cut those given to mkdir. The sticky bit in 01777
    // keeps others from renaming or removing entries they do not own, which plain 0777 allows.
    const Row rows[] = {
        {"Missing", [](const Top&) {}, true},
        {"Kept", [](const Top& t) { QDir().mkdir(t.place); ::chmod(QFile::encodeName(t.place).constData(), 0700); }, true},
        {"ALinkInItsPlace", [](const Top& t) { QFile::link(t.elsewhere, t.place); }, false},
        {"OpenToOthers", [](const Top& t) { QDir().mkdir(t.place); ::chmod(QFile::encodeName(t.place).constData(), 0755); }, false},
        {"AFileInItsPlace", [](const Top& t) { QFile(t.place).open(QIODevice::WriteOnly); }, false},
        {"TopWritableByOthers", [](const Top& t) { ::chmod(QFile::encodeName(t.top).constData(), 0777); }, false},
        {"TopWritableByOthersButSticky", [](const Top& t) { ::chmod(QFile::encodeName(t.top).constData(), 01777); }, true},
    };
    for (const Row& row : rows) {
        const Top t;
        row.make(t);
        const QString run = t.place + u'/' + runName();
        EXPECT_EQ(layerplace::makeRunFolder(run), row.made) << row.name;
        EXPECT_EQ(QFileInfo(run).isDir(), row.made) << row.name;
        if (row.made) {
            // The mask drops the file type bits: a folder's 040700 becomes 0700.
            EXPECT_EQ(modeOf(t.place) & 07777, 0700u) << row.name;
            EXPECT_EQ(modeOf(run) & 07777, 0700u) << row.name;
        }
        // A link that was followed would have left the run's folder here.
        EXPECT_TRUE(QDir(t.elsewhere).isEmpty()) << row.name;
    }
    // Never anything but a run's folder in such a place.
    const Top t;
    // Right name under the wrong parent, then the reverse; place must still be missing after both,
    // so a refusal leaves nothing behind.
    EXPECT_FALSE(layerplace::makeRunFolder(t.top + QStringLiteral("/other/") + runName()));
    EXPECT_FALSE(layerplace::makeRunFolder(t.place + QStringLiteral("/not-a-run")));
    EXPECT_FALSE(QFileInfo::exists(t.place));
}

TEST(LayerPlace, GoesWithItsLastLayerAndNothingElse)
{
    struct Row {
        const char* name;
        std::function<void(const Top&)> make;
        bool gone;
    };
    const auto makePlace = [](const Top& t) { QDir().mkdir(t.place); };
    const Row rows[] = {
        {"Empty", makePlace, true},
        {"HoldingAnotherRunsLayer", [&](const Top& t) { makePlace(t); QDir().mkdir(t.place + u'/' + runName()); }, false},
        {"HoldingAFile", [&](const Top& t) { makePlace(t); QFile(t.place + QStringLiteral("/x")).open(QIODevice::WriteOnly); }, false},
        {"ALinkToAnEmptyFolder", [](const Top& t) { QFile::link(t.elsewhere, t.place); }, false},
        {"Missing", [](const Top&) {}, true},
    };
    for (const Row& row : rows) {
        const Top t;
        row.make(t);
        const bool wasLink = QFileInfo(t.place).isSymLink();
        // The run's folder named here is never made; only its parent is at stake.
        layerplace::removeIfEmpty(t.place + u'/' + runName());
        // exists() follows links, so a dangling link needs the second check to count as present.
        EXPECT_EQ(!QFileInfo::exists(t.place) && !QFileInfo(t.place).isSymLink(), row.gone) << row.name;
        EXPECT_EQ(QFileInfo(t.place).isSymLink(), wasLink) << row.name;
        EXPECT_TRUE(QFileInfo(t.elsewhere).isDir()) << row.name;
    }
    // Only for a run's folder: another path names no place.
    const Top t;
    QDir().mkdir(t.place);
    // The place is empty, so only the name keeps it from being removed.
    layerplace::removeIfEmpty(t.place + QStringLiteral("/not-a-run"));
    EXPECT_TRUE(QFileInfo(t.place).isDir());
}

TEST(LayerPlaceAsUser, HoldsForAnOrdinaryUser)
{
    // The dot keeps this suite itself out of the pattern, so the rerun does not start another.
    testsupport::runAsOrdinaryUser(QStringLiteral("LayerPlace.*"));
}

}  // namespace
