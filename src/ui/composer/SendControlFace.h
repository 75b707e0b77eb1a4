#pragma once

#include "ui/kit/InterfaceSettings.h"

#include <QString>

// What the send control reads from the workspace on every redraw.
struct SendControlInputs {
    bool paused = false;
    bool running = false;
    bool canSteer = false;
    bool resumableReply = false;
    bool draftIsEmpty = true;
    bool queueIsEmpty = true;
    bool loadingAttachments = false;
    QString draft;
    SendShortcut shortcut = SendShortcut::returnKey;
};

// The face and buttons of the send control for one state.
struct SendControlFace {
    enum class Kind { round, runRow };
    enum class Action { send, voiceMenu };
    Kind kind = Kind::round;
    // The round button (kind round).
    QString icon;
    QString label;
    Action action = Action::send;
    bool disabled = false;
    QString keyHint;
    // The run row (kind runRow).
    bool steer = false;
    bool queue = false;
    bool followUpsDisabled = false;
    bool pause = false;

    bool operator==(const SendControlFace&) const = default;
    static SendControlFace make(const SendControlInputs& in);
};
