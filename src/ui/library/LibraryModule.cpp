/*
 * Fills the files area of the main window with a page and a sidebar. The registered factories take
 * the library store from the host, and the page they build follows that store, swapping its one
 * child whenever the section crosses between Drive and the library's own sections. The Drive child
 * comes from a factory set from outside, looked up at each such swap.
 */
#include "ui/library/LibraryModule.h"

#include "library/LibrarySpaceStore.h"
#include "store/Area.h"
#include "ui/library/LibraryHost.h"
#include "ui/library/LibrarySpaceDesk.h"
#include "ui/library/MaterialSidebar.h"
#include "ui/kit/ModuleRegistry.h"

#include <QVBoxLayout>

namespace librarymodule {

namespace {

DrivePaneFactory& drivePane()
{
    static DrivePaneFactory factory;
    return factory;
}

}  // namespace

void registerModule(ModuleRegistry& modules)
{
    // This check covers the sidebar too, as both are added together below.
    if (modules.has(Area::files))
        return;
    modules.add(Area::files, [](ModuleHost& host, QWidget* parent) -> QWidget* {
        auto* own = host.as<LibraryHost>();
        if (!own || !own->library())
            return nullptr;
        return new LibraryFilesPage(host, *own->library(), parent);
    });
    modules.addSidebar(Area::files, [](ModuleHost& host, QWidget* parent) -> QWidget* {
        auto* own = host.as<LibraryHost>();
        if (!own || !own->library())
            return nullptr;
        return new MaterialSidebar(*own->library(), host.ink(), parent);
    });
}

void setDrivePane(DrivePaneFactory factory)
{
    // Takes effect at the next swap: a page already on a Drive section keeps its widget until the
    // section leaves Drive and returns.
    drivePane() = std::move(factory);
}

}  // namespace librarymodule

LibraryFilesPage::LibraryFilesPage(ModuleHost& host, LibrarySpaceStore& store, QWidget* parent)
    : QWidget(parent), m_host(host), m_store(store)
{
    setObjectName(QStringLiteral("LibraryFilesPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_store, &LibrarySpaceStore::changed, this, &LibraryFilesPage::sync);
    sync();
}

void LibraryFilesPage::sync()
{
    const LibrarySpaceSection::Kind kind = m_store.section().kind;
    const bool drive = kind == LibrarySpaceSection::Kind::drive || kind == LibrarySpaceSection::Kind::shared;
    // Going from drive to shared keeps the same pane. The null test lets the first call build a
    // child although m_showsDrive starts false.
    if (m_shown && drive == m_showsDrive)
        return;
    if (m_shown) {
        layout()->removeWidget(m_shown);
        // Deleted later because the change may have started inside this very widget.
        m_shown->deleteLater();
    }
    m_showsDrive = drive;
    if (drive) {
        m_shown = librarymodule::drivePane() ? librarymodule::drivePane()(m_host, m_store, this) : nullptr;
        if (!m_shown) {
            m_shown = new QWidget(this);
            m_shown->setObjectName(QStringLiteral("LibraryDriveSlot"));
        }
    } else {
        m_shown = new LibrarySpaceDesk(m_store, m_host.settings(), m_host.ink(), this);
    }
    layout()->addWidget(m_shown);
}
