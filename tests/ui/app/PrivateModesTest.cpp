// On a fresh home under umask 022, a use of the app that reaches every store
// leaves every folder it made 0700 and every file 0600: the history names
// every conversation, the library's index every file the assistant wrote.
#include "../UiTestSupport.h"

#include "attachments/ChatImageStore.h"
#include "library/LibrarySpaceStore.h"
#include "platform/AppPaths.h"
#include "commands/WorkspaceSkins.h"
#include "roles/WorkspaceRoles.h"
#include "schedule/PromptSkill.h"
#include "schedule/ScheduledLibrary.h"
#include "skins/AppSkin.h"
#include "store/ComposerContext.h"
#include "store/WorkspaceTerminals.h"
#include "ui/app/TamselApp.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// "path mode" for every entry below folder whose mode is not the user's alone.
QStringList openEntries(const QString& folder)
{
    QStringList open;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISLNK(info.st_mode) || S_ISSOCK(info.st_mode))
            continue;
        const mode_t mode = info.st_mode & 07777;
        const mode_t wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
        if (mode != wanted)
            open.append(path.mid(folder.size()) + QLatin1Char(' ') + QString::number(mode, 8));
    }
    return open;
}

QString pictureURL()
{
    QImage image(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 8, y * 8, (x * y) % 256));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(buffer.data().toBase64());
}

struct Umask {
    mode_t previous;
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }
};

}  // namespace

TEST(PrivateModes, EveryFolderAndFileTheAppMakesIsTheUsersAlone)
{
    const Umask mask(022);
    TempHome home;
    const QString cache = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"));
    {
        FileUserDefaults defaults(apppaths::settingsFile());
        TamselApp::Options options;
        options.defaults = &defaults;
        options.version = QStringLiteral("1.2.3");
        options.checkUpdates = false;
        TamselApp app(options);
        async::runBlocking(app.start());
        Workspace& workspace = app.workspace();

        // Settings and skins.
        app.settings().setBrowserSplitFraction(0.4);
        workspaceskins::selectSkin(workspace, AppSkin::allCases().last().id());
        // The history, with a draft and a role.
        workspace.setDraft(QStringLiteral("还没发出的草稿"));
        GPTProfile role;
        role.id = QUuid::createUuid();
        role.name = QStringLiteral("旅行顾问");
        async::runBlocking(workspaceroles::saveGPT(workspace, role));
        // Schedules: the clock's lock and automation.json.
        PromptSkill skill;
        skill.title = QStringLiteral("周报");
        skill.prompt = QStringLiteral("整理本周进展");
        workspace.library().save(skill);
        // The library: LibrarySpace/, an item's folder and library.json.
        async::runBlocking(app.library().create(MaterialTemplate::checklist, QStringLiteral("清单")));
        // Chat images.
        ASSERT_TRUE(ChatImageStore(workspace.composer().imageFolder()).saveVisualDataURL(pictureURL()));
        // Terminals keep nothing on disk; the store is reached all the same.
        (void)workspaceterminals::of(workspace);
        async::runBlocking(workspace.flushed());
        defaults.sync();
    }
    ASSERT_TRUE(QFileInfo::exists(apppaths::settingsFile()));
    ASSERT_TRUE(QFileInfo::exists(apppaths::librarySpace()));
    QStringList open;
    for (const QString& folder : {home.dataHome(), home.configHome(), cache})
        open += openEntries(folder);
    EXPECT_TRUE(open.isEmpty()) << open.join(QLatin1Char('\n')).toStdString();
}
