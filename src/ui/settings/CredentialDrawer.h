#pragma once

#include "base/CancellationToken.h"
#include "provider/APIConnection.h"
#include "ui/kit/SkinPalette.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class Connections;
class CredentialEdits;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QAction;

// The inline editor under one connection row: presets, name, address, key
// with reveal and test, workspace id, protocol mode, quota and priority
// flags, save and delete, the model tools and the connection's model rows.
class CredentialDrawer : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> saved;
        std::function<QCoro::Task<>()> remove;  // may throw; its message is shown
        std::function<void(const APIConnection&)> pull;
        std::function<void(const APIConnection&)> add;
    };

    CredentialDrawer(APIConnection connection, bool isNew, Connections& connections, CredentialEdits& edits,
                     Actions actions, QList<QWidget*> modelRows, SkinPalette ink, QWidget* parent = nullptr);
    ~CredentialDrawer() override;

    bool validAddress() const;
    const QString& status() const { return m_status; }
    bool isTesting() const { return m_probe.has_value(); }
    bool isRevealed() const { return m_reveal; }

    void applyPreset(int index);
    // Reading a stored key waits for the keychain; the key shows once read.
    void toggleKeyVisibility();
    void check();
    // Both wait for the keychain; the save button reads "正在保存…" meanwhile.
    void commit(const std::function<void(const APIConnection&)>& then);
    void deleteConnection();
    bool isSaving() const { return m_saving; }
    // The island moves the drawer into a redrawn page; that is no disappearance.
    void setMoving(bool moving) { m_moving = moving; }

    // For tests and the island: the controls by role.
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* addressField() const { return m_url; }
    QLineEdit* keyField() const { return m_key; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* testButton() const { return m_test; }
    QPushButton* pullButton() const { return m_pull; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }
    QAction* quotaToggle() const { return m_quota; }
    QAction* priorityToggle() const { return m_priority; }
    QList<QToolButton*> presetChips() const { return m_chips; }
    QList<QToolButton*> protocolSegments() const { return m_segments; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build(QList<QWidget*> modelRows);
    void refresh();
    void onDraftChanged();
    void setStatus(const QString& text);
    void cancelProbe();
    QCoro::Task<> runCheck(CancellationToken token);
    QCoro::Task<> revealStoredKey();
    QCoro::Task<> runCommit(std::function<void(const APIConnection&)> then);
    QCoro::Task<> runDelete();

    APIConnection m_connection;
    bool m_isNew;
    Connections& m_connections;
    CredentialEdits& m_edits;
    Actions m_actions;
    SkinPalette m_ink;
    bool m_reveal = false;
    QString m_status;
    std::optional<CancellationToken> m_probe;
    bool m_refreshing = false;
    bool m_moving = false;
    bool m_saving = false;

    QWidget* m_chipBox = nullptr;
    QList<QToolButton*> m_chips;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_key = nullptr;
    QToolButton* m_eye = nullptr;
    QPushButton* m_test = nullptr;
    QWidget* m_workspaceRule = nullptr;
    QWidget* m_workspaceRow = nullptr;
    QLineEdit* m_workspace = nullptr;
    QList<QToolButton*> m_segments;
    QAction* m_quota = nullptr;
    QAction* m_priority = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QWidget* m_modelTools = nullptr;
    QLabel* m_modelCaption = nullptr;
    QPushButton* m_pull = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPointer<QMessageBox> m_confirm;
};
