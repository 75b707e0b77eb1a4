#pragma once

#include "base/StoredUrl.h"
#include "projects/LocalProject.h"
#include "ui/kit/SkinPalette.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class ModuleHost;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// Creating a project, or editing one.
struct ProjectEditorMode {
    std::optional<LocalProject> project;  // edit; none: create

    static ProjectEditorMode create() { return {}; }
    static ProjectEditorMode edit(LocalProject project) { return {std::move(project)}; }
    bool isCreate() const { return !project.has_value(); }
    // "create", or the project's id as upper-case UUID text.
    QString id() const;
};

// The project editor sheet: name, symbol and source folders (the first is
// the main folder) of a working copy. Save hands them to the presenter's
// save, awaited with the save button disabled; the sheet closes only when
// save answers true, and keeps every entry otherwise.
class ProjectEditor : public QDialog {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<StoredUrl(const QString& name)> suggestedFolder;
        std::function<QCoro::Task<bool>(QString name, QList<StoredUrl> folders, QString symbol)> save;
        // The folder chooser (several folders); nothing when cancelled.
        std::function<QCoro::Task<std::optional<QList<StoredUrl>>>()> chooseFolders;
    };

    static const QStringList& symbols();
    // The folder list's height for count folders: 50 each, at most 154.
    static int listHeight(int count);

    ProjectEditor(ProjectEditorMode mode, Callbacks callbacks, SkinPalette ink, QWidget* parent = nullptr);

    const QString name() const;
    const QList<StoredUrl>& folders() const { return m_folders; }
    const QString& symbol() const { return m_symbol; }
    bool isSaving() const { return m_saving; }
    QPushButton* saveButton() const { return m_save; }
    QLineEdit* nameField() const { return m_name; }
    QLabel* defaultFolder() const { return m_default; }
    QScrollArea* folderList() const { return m_list; }

    void setName(const QString& name);
    void chooseSymbol(const QString& symbol);
    void addFolders(const QList<StoredUrl>& chosen);
    void makeMain(const StoredUrl& folder);
    void removeFolder(const StoredUrl& folder);
    void chooseFolders();
    void save();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void refreshFolders();

    ProjectEditorMode m_mode;
    Callbacks m_callbacks;
    SkinPalette m_ink;
    QList<StoredUrl> m_folders;
    QString m_symbol;
    bool m_saving = false;

    QLineEdit* m_name = nullptr;
    QToolButton* m_symbolButton = nullptr;
    QScrollArea* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_default = nullptr;
    QWidget* m_addArea = nullptr;
    QPushButton* m_save = nullptr;
};

namespace projecteditor {

// Presents the sheet over the main window, bound to the workspace's project operations.
void present(ModuleHost& host, ProjectEditorMode mode);

}  // namespace projecteditor
