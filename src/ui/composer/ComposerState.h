#pragma once

#include <QObject>
#include <optional>

// The composer tool under the pointer.
enum class ComposerTool { attachment, model, access, dictation };

// The window's transient composer state: which pop-up is open, the hovered
// tool, the editor's focus and height, and the focus and dictation counters.
// Opening one pop-up closes the ones it competes with.
class ComposerState : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool choosingModel() const { return m_choosingModel; }
    bool choosingEffort() const { return m_choosingEffort; }
    bool choosingAccess() const { return m_choosingAccess; }
    // The collaboration panel above the mode trigger.
    bool collaborationPanel() const { return m_collaborationPanel; }
    bool voiceMenu() const { return m_voiceMenu; }
    bool dictationHelp() const { return m_dictationHelp; }
    std::optional<ComposerTool> hoveredTool() const { return m_hovered; }
    bool composerFocused() const { return m_focused; }
    int inputHeight() const { return m_inputHeight; }
    int focusRequest() const { return m_focusRequest; }
    int dictationRequest() const { return m_dictationRequest; }

    // The model trigger, the reasoning button and the access button.
    void toggleModel();
    void toggleEffort();
    void toggleAccess();
    void closeMenus();
    void setChoosingModel(bool open);
    void setChoosingEffort(bool open);
    void setChoosingAccess(bool open);
    void setCollaborationPanel(bool open);
    void setVoiceMenu(bool open);
    void setDictationHelp(bool shown);
    // Entering claims the tool; leaving clears it only while it still holds that tool.
    void hover(ComposerTool tool, bool entered);
    void setComposerFocused(bool focused);
    void setInputHeight(int height);
    void requestFocus();
    void requestDictation();

signals:
    void changed();
    void focusRequested();
    void dictationRequested();

private:
    void set(bool& flag, bool value);

    bool m_choosingModel = false;
    bool m_choosingEffort = false;
    bool m_choosingAccess = false;
    bool m_collaborationPanel = false;
    bool m_voiceMenu = false;
    bool m_dictationHelp = false;
    std::optional<ComposerTool> m_hovered;
    bool m_focused = false;
    int m_inputHeight = 34;
    int m_focusRequest = 0;
    int m_dictationRequest = 0;
};
