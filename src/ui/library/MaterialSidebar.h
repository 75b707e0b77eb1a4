#pragma once

#include "library/LibrarySpaceItem.h"
#include "library/LibrarySpaceSection.h"
#include "ui/kit/SkinPalette.h"

#include <QPointer>
#include <QWidget>

class LibrarySpaceStore;
#include <QFrame>
class QToolButton;
class QVBoxLayout;

// The sidebar of the library module: the sections, the user's spaces, the
// recently used items and the trash, with new-space, activity and search
// buttons. It shows the store and changes it only through its operations.
class MaterialSidebar : public QWidget {
    Q_OBJECT

public:
    MaterialSidebar(LibrarySpaceStore& store, SkinPalette ink, QWidget* parent = nullptr);

    bool showingChanges() const { return m_changes != nullptr; }
    void toggleChanges();
    void newSpace();
    void search();
    // Opens a recent item, first leaving a section that would not list it.
    void open(const LibrarySpaceItem& item);

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* row(const QString& title, const QString& symbol, LibrarySpaceSection section, QWidget* parent);

    LibrarySpaceStore& m_store;
    SkinPalette m_ink;
    QVBoxLayout* m_rows = nullptr;
    QVBoxLayout* m_foot = nullptr;
    QToolButton* m_bell = nullptr;
    QPointer<QFrame> m_changes;
    bool m_rebuildScheduled = false;
};
