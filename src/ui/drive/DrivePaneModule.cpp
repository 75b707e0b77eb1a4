/*
 * Joins the shared Drive account, the OAuth code and the library page through callbacks. Login is
 * given the desktop's browser opener, while renewal runs with default settings. The library page
 * gets a factory that builds the pane and keeps its mode in step with the store's section.
 */
#include "ui/drive/DrivePaneModule.h"

#include "drive/DriveLibraryAccount.h"
#include "library/LibrarySpaceStore.h"
#include "mcp/PluginOAuth.h"
#include "ui/drive/DriveLibraryPane.h"
#include "ui/library/LibraryModule.h"

#include <QDesktopServices>

void drivepanemodule::install()
{
    DriveLibraryAccount::shared().setLogin([](QString plugin, CancellationToken cancel) {
        PluginOAuth::Settings settings;
        settings.openBrowser = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
        return PluginOAuth::login(std::move(plugin), std::move(settings), std::move(cancel));
    });
    DriveLibraryAccount::shared().setRenew([](DriveGrant grant, QString plugin, CancellationToken cancel) {
        return PluginOAuth::renew(std::move(grant), std::move(plugin), PluginOAuth::Settings{}, std::move(cancel));
    });
    librarymodule::setDrivePane([](ModuleHost&, LibrarySpaceStore& store, QWidget* parent) -> QWidget* {
        auto isShared = [&store] { return store.section().kind == LibrarySpaceSection::Kind::shared; };
        auto* pane = new DriveLibraryPane(isShared(), store, DriveLibraryAccount::shared(), parent);
        // The pane is the connection's context object, so its deletion ends the connection and the
        // captured pointer is not used afterwards.
        QObject::connect(&store, &LibrarySpaceStore::changed, pane, [pane, &store] {
            const LibrarySpaceSection::Kind kind = store.section().kind;
            // Other sections leave the pane's mode as it was.
            if (kind == LibrarySpaceSection::Kind::drive || kind == LibrarySpaceSection::Kind::shared)
                pane->setShared(kind == LibrarySpaceSection::Kind::shared);
        });
        return pane;
    });
}
