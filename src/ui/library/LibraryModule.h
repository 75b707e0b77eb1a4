#pragma once

#include <QWidget>
#include <functional>

class ModuleHost;
class ModuleRegistry;
class LibrarySpaceStore;

// The files area of the main window: the desk for the library's own
// sections and, for "drive" and "shared", the slot the Drive pane fills.
namespace librarymodule {

using DrivePaneFactory = std::function<QWidget*(ModuleHost& host, LibrarySpaceStore& store, QWidget* parent)>;

// Registers the page and the sidebar of Area::files once.
void registerModule(ModuleRegistry& modules);
// The Drive pane shown for the Drive sections; without one the slot stays empty.
void setDrivePane(DrivePaneFactory factory);

}  // namespace librarymodule

// The files page: swaps between the desk and the Drive slot as the section changes.
class LibraryFilesPage : public QWidget {
    Q_OBJECT

public:
    LibraryFilesPage(ModuleHost& host, LibrarySpaceStore& store, QWidget* parent = nullptr);

private:
    void sync();

    ModuleHost& m_host;
    LibrarySpaceStore& m_store;
    QWidget* m_shown = nullptr;
    bool m_showsDrive = false;
};
