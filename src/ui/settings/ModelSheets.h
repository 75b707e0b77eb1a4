/*
 * Declares the two dialogs through which a connection's model list is changed. Neither writes to
 * the store directly: each reads Connections, builds a new record and hands it to its
 * ConnectionSave callback. Both hold Connections by reference, so it must outlive them. The
 * accessors expose the inner widgets and state, and the public action methods are the same ones
 * the buttons use.
 */
#pragma once

#include "base/CancellationToken.h"
#include "provider/APIConnection.h"
#include "ui/settings/ModelListEdits.h"
#include "ui/kit/SkinPalette.h"

#include <QCoroTask>
#include <QDialog>
#include <QSet>
#include <functional>

class Connections;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

// Saves a changed connection record; throws to keep the sheet open with the message.
using ConnectionSave = std::function<void(const APIConnection&)>;

// The sheet that adds one or several model ids to a connection, or edits or removes one.
class ConnectionModelEditor : public QDialog {
    Q_OBJECT
public:
    ConnectionModelEditor(ModelEditorItem item, Connections& connections, ConnectionSave save, SkinPalette ink,
                          QWidget* parent = nullptr);

    const QString& issue() const { return m_issue; }
    QLineEdit* modelField() const { return m_model; }
    QLineEdit* aliasField() const { return m_alias; }
    QLineEdit* noteField() const { return m_note; }
    QPlainTextEdit* batchField() const { return m_batchText; }
    QPushButton* saveButton() const { return m_saveButton; }
    // Switches between one id and many, carrying the typed text across.
    void setBatch(bool batch);
    // Has no effect when the sheet edits an existing model.
    void setTarget(const QUuid& id);
    void commit(bool removing);

private:
    void refresh();
    QString modelText() const;

    ModelEditorItem m_item;
    Connections& m_connections;
    ConnectionSave m_save;
    // Must stay declared after m_item, because the constructor initialises it from
    // m_item.connectionID.
    QUuid m_target;
    // Working copy, written to the record only by a single-model commit; batch adding and removal
    // ignore it.
    ConnectionModelSettings m_settings;
    bool m_batch = false;
    QString m_issue;
    QComboBox* m_picker = nullptr;
    QStackedWidget* m_entry = nullptr;
    QLineEdit* m_model = nullptr;
    QLineEdit* m_alias = nullptr;
    QLineEdit* m_note = nullptr;
    QPlainTextEdit* m_batchText = nullptr;
    QLabel* m_issueLabel = nullptr;
    QPushButton* m_saveButton = nullptr;
    // Index 0 is single and 1 is batch; empty when editing.
    QList<QToolButton*> m_modes;
};

// The sheet that lists the provider's models and adds the ticked ones.
class ModelSyncPanel : public QDialog {
    Q_OBJECT
public:
    ModelSyncPanel(APIConnection connection, Connections& connections, ConnectionSave save, SkinPalette ink,
                   QWidget* parent = nullptr);
    ~ModelSyncPanel() override;

    const QStringList& models() const { return m_models; }
    const QString& status() const { return m_status; }
    QLineEdit* searchField() const { return m_query; }
    QListWidget* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    void setSelected(const QString& id, bool on);
    void addSelected();
    // Starts the listing; the island calls it when the sheet is shown.
    void fetch();

private:
    QCoro::Task<> runFetch(CancellationToken token);
    void refresh();

    // The record as it was when the panel opened. Saving looks the current one up again by its id.
    APIConnection m_connection;
    Connections& m_connections;
    ConnectionSave m_save;
    SkinPalette m_ink;
    QStringList m_models;
    // Ids ticked by the user, including those the search hides.
    QSet<QString> m_selected;
    QString m_status = QStringLiteral("正在拉取…");
    CancellationToken m_token;
    QLineEdit* m_query = nullptr;
    QLabel* m_statusLabel = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    // True while refresh() fills the list, so that its own check changes are ignored.
    bool m_filling = false;
};
