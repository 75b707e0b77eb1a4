#pragma once

#include "base/CancellationToken.h"
#include "studio/StudioProjectIndex.h"
#include "trace/CodeSelectionAnchor.h"
#include "ui/kit/SkinPalette.h"

#include <QSet>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;
class QVBoxLayout;
class OperationCodeViewer;

// The project files lens: the bound folder's tree with git badges, a search
// and a change filter, one file opened read-only, and citing the file or one
// of its lines. The owner scans and passes the index in.
class StudioProjectFiles : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        std::optional<QUrl> directory;
        StudioProjectIndex index;
        bool loading = false;
        bool changesOnly = false;
    };
    struct Actions {
        std::function<void(bool)> setChangesOnly;
        std::function<void()> refresh;
        std::function<void(const CodeSelectionAnchor&)> anchor;  // none: nothing can be cited
    };

    StudioProjectFiles(Actions actions, SkinPalette ink, QWidget* parent = nullptr);
    ~StudioProjectFiles() override;

    void apply(Inputs inputs);

    // Leading inset of a row: 4 + 13 × (min(depth, 9) − 1).
    static int indent(const QString& path);
    // The title of an empty tree.
    static QString emptyTitle(bool changesOnly, bool isGit, const QString& query);
    // Red for "D", orange for "M", green otherwise.
    static QColor badgeColor(const QString& status);

    // The rows shown now.
    const QList<StudioProjectIndex::Entry>& rows() const { return m_rows; }
    void activate(int row);
    void back();
    void citeFile();
    void citeLine(qsizetype line, const QString& text);

    QLineEdit* searchField() const { return m_search; }
    QToolButton* clearButton() const { return m_clear; }
    QCheckBox* changesToggle() const { return m_toggle; }
    QLabel* emptyLabel() const { return m_emptyTitle; }
    QLabel* cappedNote() const { return m_capped; }
    QPushButton* citeButton() const { return m_cite; }
    QLabel* truncatedNote() const { return m_truncated; }
    QLabel* failureLabel() const { return m_failure; }
    OperationCodeViewer* viewer() const { return m_viewer; }
    const std::optional<QString>& selection() const { return m_selection; }
    const std::optional<OperationCodePreview>& preview() const { return m_preview; }
    std::optional<qsizetype> selectedLine() const { return m_selectedLine; }
    bool showsTree() const;
    bool showsSource() const;
    bool showsUnbound() const;

private:
    QWidget* buildTree();
    QWidget* buildSource();
    void refreshTree();
    void refreshSource();
    void load();

    Actions m_actions;
    SkinPalette m_ink;
    Inputs m_inputs;
    QString m_query;
    QSet<QString> m_collapsed;
    std::optional<QString> m_selection;
    std::optional<OperationCodePreview> m_preview;
    std::optional<qsizetype> m_selectedLine;
    std::optional<QString> m_error;
    std::optional<QString> m_loadedPath;
    CancellationToken m_load;
    QList<StudioProjectIndex::Entry> m_rows;

    QStackedWidget* m_pages;
    QLineEdit* m_search;
    QToolButton* m_clear;
    QCheckBox* m_toggle;
    QLabel* m_spinner;
    QLabel* m_capped;
    QLabel* m_indexError;
    QListView* m_list;
    QStandardItemModel* m_model;
    QLabel* m_emptyTitle;
    QLabel* m_path;
    QPushButton* m_cite;
    QLabel* m_truncated;
    QLabel* m_failure;
    QLabel* m_sourceSpinner;
    QVBoxLayout* m_content;
    OperationCodeViewer* m_viewer = nullptr;
};
