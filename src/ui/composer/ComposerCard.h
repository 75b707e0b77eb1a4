#pragma once

#include "provider/ModelChoice.h"
#include "ui/composer/ChatActions.h"
#include "ui/composer/ComposerToolbarLayout.h"
#include "ui/composer/SendControlFace.h"
#include "ui/kit/SkinPalette.h"

#include <QPointer>
#include <QWidget>

class ComposerAttachmentMenu;
class ComposerButton;
class ComposerCollaboration;
class ComposerEditor;
class ComposerHost;
class ComposerState;
struct Message;
class ContextStrip;
class EffortMenu;
class ComposerAccessMenu;
class ModelChoicePanel;
class ModelVendorLogoView;
class PopupLayer;
class QHBoxLayout;
class QMenu;
class QVBoxLayout;
class ReplySpeech;
class SendControl;
class StudioContextButton;
class Workspace;

// The input card at the foot of the chat: the context strip, the editor and
// the toolbar with the attachment menu, the model controls, the access
// button, dictation and the send control, and the pop-ups they open. It owns
// no data: it shows the workspace and the window's composer state and sends
// every action to one of them.
class ComposerCard : public QWidget {
    Q_OBJECT

public:
    ComposerCard(ComposerHost& host, ComposerState& state, ChatActions& actions,
                 ReplySpeech* speech, QWidget* parent = nullptr);
    ~ComposerCard() override;

    void setContentWidth(double width);
    // Reads everything it shows afresh.
    void refresh();

    bool emptyDraft() const;
    // The editor's send key: the stored follow-up setting decides while a run is live.
    void sendFromComposer();
    // A suggestion chip's query: sends at once into an empty composer without
    // a live run, else appends it on a new line and focuses the editor.
    void chooseSuggestion(const QString& query, bool maySend);

    ComposerEditor* editor() const { return m_editor; }
    SendControl* sendControl() const { return m_send; }
    ContextStrip* contextStrip() const { return m_strip; }
    ComposerButton* attachmentButton() const { return m_attach; }
    QMenu* attachmentMenu() const;
    ComposerButton* modelTrigger() const { return m_modelTrigger; }
    ComposerButton* reasoningButton() const { return m_reasoning; }
    ComposerButton* speedButton() const { return m_speed; }
    ComposerButton* accessButton() const { return m_access; }
    ComposerButton* dictationButton() const { return m_dictation; }
    StudioContextButton* contextButton() const { return m_context; }
    ComposerCollaboration* collaboration() const { return m_collaboration; }
    const ComposerToolbarLayout& toolbarLayout() const { return m_layout; }
    ModelChoicePanel* modelPanel() const;
    EffortMenu* effortMenu() const;
    ComposerAccessMenu* accessMenu() const;
    QWidget* voiceMenu() const { return m_voiceMenu; }
    QWidget* dictationHelp() const { return m_dictationHelp; }
    // The fast-mode tip over the speed button while the pointer rests on it.
    QWidget* speedTip() const { return m_speedTip; }
    QWidget* popupLayer() const;

    // The fixed colours of the access button in the full-access mode.
    static QColor fullAccessColor() { return QColor(154, 74, 6); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRefresh();
    // What of the card a draft change may alter.
    struct DraftEffects {
        bool empty = true;
        bool localCommand = false;
        std::optional<ModelChoice> model;
        bool rolePreference = false;
        bool operator==(const DraftEffects&) const = default;
    };
    DraftEffects draftEffects() const;
    // After a draft change: the whole refresh only when the change alters more than the editor.
    void scheduleDraftRefresh();
    void refreshDraft();
    // Hands the workspace's draft to the editor.
    void showDraft();
    void buildToolbar();
    void arrangeToolbar();
    // The toolbar's arrangement for a width and the composer's state now.
    ComposerToolbarLayout toolbarLayoutFor(double width) const;
    void refreshModelControls();
    void refreshAccess();
    void refreshPopups();
    void refreshSpeedTip();
    void closePopups();
    QRect anchorOf(QWidget* widget) const;
    std::optional<QUuid> selected() const;
    // The newest assistant message with text in the selected conversation.
    std::optional<Message> latestReply() const;
    void receive(const QList<ComposerAttachmentInput>& inputs);

    ComposerHost& m_host;
    Workspace& m_workspace;
    ComposerState& m_state;
    ChatActions& m_actions;
    QPointer<ReplySpeech> m_speech;
    SkinPalette m_ink;
    double m_width = 0;
    bool m_refreshScheduled = false;
    bool m_draftRefreshScheduled = false;
    DraftEffects m_draftEffects;
    // The draft revision the editor holds.
    quint64 m_shownRevision = 0;
    ComposerToolbarLayout m_layout;
    bool m_layoutApplied = false;

    QVBoxLayout* m_column;
    QWidget* m_mentionList = nullptr;
    ContextStrip* m_strip;
    ComposerEditor* m_editor;
    QWidget* m_toolbar;
    QVBoxLayout* m_toolbarRows;
    ComposerButton* m_attach = nullptr;
    StudioContextButton* m_context = nullptr;
    ComposerCollaboration* m_collaboration = nullptr;
    ComposerAttachmentMenu* m_attachMenu = nullptr;
    QWidget* m_modelGroup = nullptr;
    ComposerButton* m_modelTrigger = nullptr;
    ModelVendorLogoView* m_logo = nullptr;
    QWidget* m_divider = nullptr;
    ComposerButton* m_reasoning = nullptr;
    ComposerButton* m_speed = nullptr;
    ComposerButton* m_access = nullptr;
    ComposerButton* m_dictation = nullptr;
    SendControl* m_send = nullptr;
    QPointer<PopupLayer> m_layer;
    QPointer<ModelChoicePanel> m_modelPanel;
    QPointer<EffortMenu> m_effortMenu;
    QPointer<ComposerAccessMenu> m_accessMenu;
    QPointer<QWidget> m_voiceMenu;
    QPointer<QWidget> m_dictationHelp;
    QPointer<QWidget> m_speedTip;
};
