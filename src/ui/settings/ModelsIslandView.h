#pragma once

#include "provider/APIConnection.h"
#include "provider/ModelChoice.h"
#include "ui/settings/ModelListEdits.h"
#include "ui/kit/SkinPalette.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>
#include <optional>

class Connections;
class CredentialDrawer;
class CredentialEdits;
class ModelSelection;
class QVBoxLayout;
class ConnectionModelEditor;
class ModelSyncPanel;
class OfficialEngineDock;

// The "模型与连接" page: API connections with their drawers, every model of
// every connection with its switch, and the default model. Writes go through
// Connections; the choice through ModelSelection.
class ModelsIslandView : public QScrollArea {
    Q_OBJECT
public:
    ModelsIslandView(Connections& connections, ModelSelection& selection, SkinPalette ink = SkinPalette::classic(),
                     QWidget* parent = nullptr);
    ~ModelsIslandView() override;

    // newConnection first, then the stored connections that are not official engines.
    QList<APIConnection> services() const;
    // Every model of every stored connection, engines included.
    QList<ModelChoice> models() const;
    static QString headerSubtitle(const APIConnection& connection);

    void addConnection();
    void open(const APIConnection& connection);
    void toggleExpanded(const APIConnection& connection);
    void toggleModel(const ModelChoice& choice);
    const std::optional<QUuid>& expanded() const { return m_expanded; }
    CredentialDrawer* drawer() const;
    ConnectionModelEditor* editor() const;
    ModelSyncPanel* syncPanel() const;
    const std::optional<QString>& issue() const { return m_issue; }
    bool dockExpanded() const;
    OfficialEngineDock* dock() const;

private:
    void rebuild();
    void scheduleRebuild();
    QWidget* serviceBlock(const APIConnection& connection, bool first);
    QWidget* modelRow(const ModelChoice& choice, bool editable);
    CredentialDrawer* makeDrawer(const APIConnection& connection);
    void openEditor(const ModelEditorItem& item);
    void openSync(const APIConnection& connection);
    QCoro::Task<> removeConnection(APIConnection connection);
    void sheetSave(const APIConnection& record);
    bool isNew(const APIConnection& connection) const;

    Connections& m_connections;
    ModelSelection& m_selection;
    SkinPalette m_ink;
    QVBoxLayout* m_column = nullptr;
    std::optional<QUuid> m_expanded;
    QHash<QUuid, CredentialEdits*> m_edits;
    std::optional<APIConnection> m_newConnection;
    std::optional<bool> m_dockExpanded;
    std::optional<QString> m_issue;
    QPointer<CredentialDrawer> m_drawer;
    // What the open drawer was built for; a redraw for the same keeps it.
    std::optional<std::pair<APIConnection, std::optional<ModelChoice>>> m_drawerFor;
    QPointer<ConnectionModelEditor> m_editor;
    QPointer<ModelSyncPanel> m_sync;
    // Kept across redraws, so detection and messages survive them.
    QPointer<OfficialEngineDock> m_dock;
    bool m_rebuildQueued = false;
};
