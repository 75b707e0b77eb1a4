#pragma once

#include "monitor/VisualActivityActions.h"
#include "studio/StudioVerification.h"
#include "ui/composer/ChatActions.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <optional>

class ChatTranscript;
class ComposerCard;
class ComposerState;
class DesktopComposerHost;
class DesktopView;
class FloatingMonitorHost;
class QVBoxLayout;
class ReplySpeech;
class WelcomeView;

// The chat module's column: the selected conversation's transcript (or the
// welcome screen of an empty chat) above the composer, both one content
// width wide.
class ChatColumn : public QWidget {
    Q_OBJECT

public:
    explicit ChatColumn(DesktopView& view, QWidget* parent = nullptr);
    ~ChatColumn() override;

    void rebuild();
    // The texts of the messages shown, one per row.
    QString shownText() const;

    // The turn operations the rows and the composer call.
    ChatActions& actions() { return m_actions; }
    ChatTranscript* transcript() const;
    WelcomeView* welcome() const;
    ComposerCard* composer() const { return m_composer; }
    ComposerState& composerState() const { return *m_state; }
    ReplySpeech* speech() const { return m_speech; }
    // The floating monitor over the chat.
    FloatingMonitorHost* monitor() const { return m_monitor; }
    // How the chat's visual views load frames, open the preview and switch apps.
    const VisualActivityActions& visualActivity() const { return m_visual; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWidth();
    void scheduleLive();
    // Per run of the selected conversation, the manual test run and rollback of its scope.
    QHash<QUuid, StudioRunChecks> runChecks() const;
    void refreshLive();
    void refreshMonitor();

    DesktopView& m_view;
    ChatActions m_actions;
    std::unique_ptr<ComposerState> m_state;
    std::unique_ptr<DesktopComposerHost> m_composerHost;
    ReplySpeech* m_speech;
    QVBoxLayout* m_layout;
    QPointer<ChatTranscript> m_transcript;
    QPointer<WelcomeView> m_welcome;
    ComposerCard* m_composer;
    QWidget* m_composerHolder;
    VisualActivityActions m_visual;
    FloatingMonitorHost* m_monitor = nullptr;
    bool m_liveScheduled = false;
    bool m_composerWasFocused = false;
    std::optional<std::pair<QUuid, QString>> m_shownChoice;
};
