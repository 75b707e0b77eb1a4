#pragma once

#include "base/CancellationToken.h"
#include "provider/APIConnection.h"
#include "roles/records/GPTProfile.h"

#include <QCoroTask>
#include <QDialog>
#include <functional>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The sheet in which a role is written by hand or drafted by a model from a
// description: name, summary, preferred model and instructions. Window-modal
// and of a fixed size; Escape cancels, Return saves. Saving hands the edited
// record to save; the opener closes the sheet when that succeeds.
class MoreGPTEditor : public QDialog {
    Q_OBJECT
public:
    using Generate = std::function<QCoro::Task<GPTProfile>(QString description, CancellationToken token)>;
    using Save = std::function<void(const GPTProfile& profile)>;

    MoreGPTEditor(GPTProfile profile, bool existing, Generate generate, QList<APIConnection> connections, Save save,
                  QWidget* parent = nullptr);
    ~MoreGPTEditor() override;

    // The record as edited.
    GPTProfile profile() const;
    bool aiMode() const { return m_aiMode; }
    bool generating() const { return m_generation.has_value(); }
    std::optional<QString> issue() const { return m_issue; }

    void setAiMode(bool on);
    void setSave(Save save) { m_save = std::move(save); }
    // Starts drafting from the typed description.
    void generateDraft();

    // The picker's entries: (text, value) in order, section headings with no value and disabled.
    struct Entry {
        QString text;
        std::optional<RoleModelPreference> value;
        bool heading = false;
    };
    static QList<Entry> modelEntries(const std::optional<RoleModelPreference>& stored, const QList<APIConnection>& connections);

    static constexpr int width = 460;
    static constexpr int height = 500;
    static constexpr int aiHeight = 585;

protected:
    void done(int result) override;

private:
    QCoro::Task<> draft(QString description, CancellationToken token);
    void refresh();
    void cancelGeneration();

    GPTProfile m_profile;
    bool m_existing;
    Generate m_generate;
    QList<APIConnection> m_connections;
    Save m_save;
    bool m_aiMode = false;
    std::optional<QString> m_issue;
    std::optional<CancellationToken> m_generation;

    QButtonGroup* m_mode = nullptr;
    QWidget* m_modeRow = nullptr;
    QWidget* m_aiRow = nullptr;
    QLineEdit* m_idea = nullptr;
    QPushButton* m_generateButton = nullptr;
    QLabel* m_issueLabel = nullptr;
    QWidget* m_fields = nullptr;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_summary = nullptr;
    QComboBox* m_model = nullptr;
    QPlainTextEdit* m_instructions = nullptr;
    QPushButton* m_saveButton = nullptr;
    QList<Entry> m_entries;
};
