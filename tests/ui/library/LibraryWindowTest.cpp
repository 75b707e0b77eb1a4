/*
 * Runs the main window over a temporary workspace and a library, and checks how the two work
 * together: delivered files are taken into the library, and the library's current section decides
 * where the window is. Window builds the whole set in the order it needs, with the history on disk
 * before the workspace opens and the library attached before the window shows. Intake and changes
 * of section reach the window through the event loop, so the tests settle or wait before looking.
 */
#include "../UiTestSupport.h"

#include "library/LibrarySpaceStore.h"
#include "store/OutputFile.h"
#include "support/EventPump.h"
#include "ui/library/LibraryModule.h"
#include "ui/library/LibrarySpaceDesk.h"
#include "ui/library/MaterialSidebar.h"

#include <gtest/gtest.h>

namespace {

using Kind = LibrarySpaceSection::Kind;

// The main window over a workspace whose history delivered one file.
struct Window {
    // The view is built on the workspace and settings and given a plain pointer to the library.
    // Being the last member, it is destroyed first, while these still exist.
    uitest::WorkspaceHome home;
    QString delivered;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<LibrarySpaceStore> library;
    std::unique_ptr<DesktopView> view;

    Window()
    {
        delivered = home.home.writeFile(QStringLiteral("out/report.md"), "# r");
        History history;
        OutputFile file;
        file.id = QUuid::createUuid();
        file.url = StoredUrl::fromLocalPath(delivered);
        file.created = Timestamp{100};
        history.files.append(file);
        // Has to come before home.open(), so that the workspace finds the delivered file in its
        // history.
        home.writeHistory(history);
        workspace = home.open();
        settings = std::make_unique<InterfaceSettings>(home.home.defaults());
        library = std::make_unique<LibrarySpaceStore>(home.home.path() + QStringLiteral("/library"));
        WindowServices services;
        // Registration fills services.modules, so it must happen before the services are moved
        // into the view.
        librarymodule::registerModule(services.modules);
        view = std::make_unique<DesktopView>(*workspace, *settings, std::move(services));
        view->setLibrary(library.get());
        view->resize(1200, 800);
        view->show();
        uitest::settle();
    }
};

TEST(LibraryWindow, DeliveredFilesAreTakenInWhenTheWindowShows)
{
    Window window;
    ASSERT_TRUE(pumpUntil([&] { return window.library->index().items.size() == 1; }, 5000));
    // The item keeps the path it was delivered from, which ties it to the history's file.
    EXPECT_EQ(window.library->index().items.first().outputURL->localPath(), window.delivered);
    // A refresh with the same ids hands nothing new.
    window.view->refreshNow();
    // The count is already 1, so waiting for that would succeed at once. Settling first gives a
    // second intake the chance to show up.
    uitest::settle();
    EXPECT_EQ(window.library->index().items.size(), 1);
}

TEST(LibraryWindow, FilesAreaShowsTheDeskAndSidebarAndSpacesArePlaces)
{
    Window window;
    window.view->openArea(Area::files);
    uitest::settle();
    EXPECT_TRUE(window.view->findChild<LibrarySpaceDesk*>());
    EXPECT_TRUE(window.view->findChild<MaterialSidebar*>());

    const LibrarySpaceGroup space = async::runBlocking(window.library->addSpace(QStringLiteral("工作")));
    // The move is made on the library, not on the window, and the window's destination has to
    // follow it.
    window.library->go(LibrarySpaceSection::inSpace(space.id));
    uitest::settle();
    const DesktopDestination here = window.view->currentDestination();
    EXPECT_EQ(here, DesktopDestination::materials(LibrarySpaceSection::inSpace(space.id)));
    EXPECT_TRUE(window.view->destinationExists(here));
    async::runBlocking(window.library->removeSpace(space));
    // The destination is a value that outlives its space, so after the removal it must be
    // recognised as leading nowhere.
    EXPECT_FALSE(window.view->destinationExists(here));

    // With no Drive pane installed (an app started earlier in this process
    // installs one), the Drive section shows the empty slot in the desk's place.
    librarymodule::setDrivePane({});
    window.library->go(LibrarySpaceSection::of(Kind::drive));
    // Both conditions are asked in one go, so a moment with the old desk still there, or with
    // neither widget, does not count as arrived.
    EXPECT_TRUE(pumpUntil([&] {
        uitest::settle();
        return !window.view->findChild<LibrarySpaceDesk*>() && window.view->findChild<QWidget*>(QStringLiteral("LibraryDriveSlot"));
    }, 10000));
}

}  // namespace
