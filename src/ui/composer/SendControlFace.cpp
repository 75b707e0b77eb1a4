#include "ui/composer/SendControlFace.h"

#include "ui/composer/SendRouting.h"

SendControlFace SendControlFace::make(const SendControlInputs& in)
{
    SendControlFace face;
    const QString arrow = QStringLiteral("arrow.up");
    if (in.paused && in.running) {
        face.icon = arrow;
        face.label = in.draftIsEmpty ? QStringLiteral("继续生成") : QStringLiteral("发送");
        return face;
    }
    if (in.running) {
        face.kind = Kind::runRow;
        if (!in.draftIsEmpty) {
            face.steer = in.canSteer && !startsWithLocalCommand(in.draft);
            face.queue = true;
        }
        face.followUpsDisabled = in.loadingAttachments;
        face.pause = true;
        return face;
    }
    if (in.resumableReply) {
        face.icon = arrow;
        face.label = QStringLiteral("继续生成");
        return face;
    }
    if (in.draftIsEmpty) {
        face.icon = QStringLiteral("waveform");
        face.label = QStringLiteral("语音操作");
        face.action = Action::voiceMenu;
        return face;
    }
    face.icon = arrow;
    face.label = in.queueIsEmpty ? QStringLiteral("发送") : QStringLiteral("排队发送");
    face.disabled = in.loadingAttachments;
    face.keyHint = in.shortcut == SendShortcut::returnKey ? QStringLiteral("回车发送，Shift＋回车换行")
                                                          : QStringLiteral("Ctrl＋回车发送，回车换行");
    return face;
}
