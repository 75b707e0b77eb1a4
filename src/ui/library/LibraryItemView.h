#pragma once

#include "library/LibrarySpaceItem.h"

#include <QFrame>

class LibrarySpaceStore;
class QMenu;

// The card (grid) or row (list) of one library item. A click opens it unless
// it is in the trash; its menu button and context menu offer its actions.
class LibraryItemView : public QFrame {
    Q_OBJECT

public:
    LibraryItemView(LibrarySpaceItem item, bool grid, LibrarySpaceStore& store, QWidget* parent = nullptr);

    const LibrarySpaceItem& item() const { return m_item; }
    // The item's actions, as the menu button and the context menu show them.
    static void fillOptions(QMenu& menu, const LibrarySpaceItem& item, LibrarySpaceStore& store, QWidget* window);
    // The symbol of a format.
    static QString symbol(LibraryFormat format);
    // The meta line: date, Drive kind, owner.
    static QString meta(const LibrarySpaceItem& item);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    LibrarySpaceItem m_item;
    LibrarySpaceStore& m_store;
};
