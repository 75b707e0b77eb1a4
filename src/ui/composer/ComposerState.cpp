/*
 * Holds the composer's transient flags and tells listeners of changes through one general signal,
 * changed, which doesn't say what changed. The simple setters stay silent when the value is
 * already there and touch only their own flag, unlike the toggles, which also close competing
 * menus. Focus and dictation are requests rather than states, so they have counters and signals of
 * their own.
 */
#include "ui/composer/ComposerState.h"

void ComposerState::set(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    emit changed();
}

void ComposerState::toggleModel()
{
    m_choosingEffort = false;
    m_choosingAccess = false;
    m_choosingModel = !m_choosingModel;
    emit changed();
}

void ComposerState::toggleEffort()
{
    m_choosingModel = false;
    m_choosingAccess = false;
    m_choosingEffort = !m_choosingEffort;
    emit changed();
}

void ComposerState::toggleAccess()
{
    m_choosingModel = false;
    m_choosingEffort = false;
    m_choosingAccess = !m_choosingAccess;
    emit changed();
}

void ComposerState::closeMenus()
{
    // The voice menu and the dictation help stay as they are, and the signal goes out even if
    // nothing was open.
    m_choosingModel = m_choosingEffort = m_choosingAccess = m_collaborationPanel = false;
    emit changed();
}

void ComposerState::setChoosingModel(bool open) { set(m_choosingModel, open); }
void ComposerState::setChoosingEffort(bool open) { set(m_choosingEffort, open); }
void ComposerState::setChoosingAccess(bool open) { set(m_choosingAccess, open); }
void ComposerState::setCollaborationPanel(bool open) { set(m_collaborationPanel, open); }
void ComposerState::setVoiceMenu(bool open) { set(m_voiceMenu, open); }
void ComposerState::setDictationHelp(bool shown) { set(m_dictationHelp, shown); }
void ComposerState::setComposerFocused(bool focused) { set(m_focused, focused); }

void ComposerState::hover(ComposerTool tool, bool entered)
{
    if (entered) {
        if (m_hovered == tool)
            return;
        m_hovered = tool;
    } else {
        // If the next tool's enter arrives before this one's leave, the late leave must not clear
        // the new tool.
        if (m_hovered != tool)
            return;
        m_hovered.reset();
    }
    emit changed();
}

void ComposerState::setInputHeight(int height)
{
    if (height == m_inputHeight)
        return;
    m_inputHeight = height;
    emit changed();
}

void ComposerState::requestFocus()
{
    // Counted before the signal, so a receiver reads the new number.
    ++m_focusRequest;
    emit focusRequested();
}

void ComposerState::requestDictation()
{
    ++m_dictationRequest;
    emit dictationRequested();
}
