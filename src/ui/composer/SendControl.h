#pragma once

#include "ui/composer/SendControlFace.h"
#include "ui/kit/SkinPalette.h"

#include <QWidget>
#include <functional>

class ComposerButton;

// The right end of the toolbar: one round button, or while a run is live the
// row of "补充", "排队" and the pause button. It calls its actions and keeps no state.
class SendControl : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> send;
        std::function<void()> queue;
        std::function<void()> pause;
        std::function<void()> voiceMenu;
    };

    SendControl(Actions actions, QWidget* parent = nullptr);
    void apply(const SendControlFace& face, const SkinPalette& ink);
    const SendControlFace& face() const { return m_face; }

    ComposerButton* roundButton() const { return m_round; }
    ComposerButton* steerButton() const { return m_steer; }
    ComposerButton* queueButton() const { return m_queue; }
    ComposerButton* pauseButton() const { return m_pause; }

    // The 28-point round icon button: waveform on the panel fill, else white on the accent.
    static void styleRound(ComposerButton& button, const QString& icon, const QString& label, const SkinPalette& ink);
    static void styleFollowUp(ComposerButton& button, const QString& title, const SkinPalette& ink);

private:
    Actions m_actions;
    SendControlFace m_face;
    ComposerButton* m_round;
    ComposerButton* m_steer;
    ComposerButton* m_queue;
    ComposerButton* m_pause;
};
