#pragma once

#include "library/LibraryFormat.h"
#include "ui/kit/SkinPalette.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class ElidedLabel;
class InterfaceSettings;
class LibrarySpaceStore;
class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The page of the document library: heading, search, create menu, format
// chips with the grid or list switch, the template strip and the section's
// items. It owns no document state: it shows the store and calls its
// operations, and presents the editor, preview and gallery sheets and the
// problem alert while the store's fields ask for them.
class LibrarySpaceDesk : public QWidget {
    Q_OBJECT

public:
    LibrarySpaceDesk(LibrarySpaceStore& store, InterfaceSettings& settings, SkinPalette ink, QWidget* parent = nullptr);

    // A filter or any search text is set.
    bool filtered() const;
    bool hasTemplates() const;
    QLineEdit* searchField() const { return m_search; }
    // The search field and create menu sit below the heading.
    bool isNarrow() const;

    // Margins of the column for a desk of size.
    static QMargins marginsFor(QSize size);
    static int stripSpacingFor(int width);
    // Cards or rows built at a time.
    static constexpr qsizetype batchSize = 120;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void syncSheets();
    QWidget* createMenu();
    QWidget* chips();
    QWidget* templateStrip();
    QWidget* items();
    QWidget* emptyState();
    void newSpace();
    void applyMargins();
    void appendIfNearEnd();

    LibrarySpaceStore& m_store;
    InterfaceSettings& m_settings;
    SkinPalette m_ink;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    ElidedLabel* m_heading = nullptr;
    QLineEdit* m_search = nullptr;
    QBoxLayout* m_header = nullptr;
    QBoxLayout* m_narrowRow = nullptr;
    QWidget* m_searchBox = nullptr;
    bool m_narrow = false;
    QWidget* m_createSlot = nullptr;
    QHBoxLayout* m_createLayout = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QPointer<QDialog> m_editorSheet;
    QPointer<QDialog> m_previewSheet;
    QPointer<QDialog> m_gallery;
    QPointer<QMessageBox> m_alert;
    bool m_rebuildScheduled = false;
    // Builds the next batch of the shown items; false once all are built.
    std::function<bool()> m_appendBatch;
};
