#pragma once

#include "base/RunContext.h"
#include "commands/LocalCommands.h"
#include "provider/ModelChoice.h"
#include "skins/ChatSkinEdit.h"
#include "store/Message.h"
#include "store/QueuedTurn.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

class Workspace;

// A chat request to change the skin in use, decided by the model and checked
// here against the user's words, a red frame on the attached screenshot and
// the skin as it is. Main thread only, inside the turn's run.
namespace skineditturn {

inline const QString skinChanged = QStringLiteral("处理期间皮肤已变，本次修改没有应用。");
inline const QString noDirection = QStringLiteral("没有识别到移动方向，贴纸还在原位。");
inline const QString stickerMismatch = QStringLiteral("识别出的素材与请求的贴纸不一致，当前外观没有改动。");
inline const QString defaultQuestion = QStringLiteral("你希望修改皮肤的哪个位置？");
inline const QString redBoxUnclear =
    QStringLiteral("我没有看清红框。请告诉我是侧栏顶部还是输入框右上角，皮肤还没有改动。");
inline const QString severalNamed =
    QStringLiteral("这句话提到了多个位置或贴纸，请分别指定要修改的那一枚。当前皮肤没有改动。");
inline const QString whereToPlace = QStringLiteral("想把贴纸放在侧栏还是输入框？");
inline const QString redBoxDisagrees =
    QStringLiteral("红框与文字指向不同位置。请重新指定要放贴纸的位置，皮肤还没有改动。");

// How a turn relates to the skin: whether it goes to the skin edit at all.
struct Judgement {
    ChatSkinEdit::Scope scope = ChatSkinEdit::Scope::conversation;
    bool followUp = false;  // prior asked a question about the skin in use and text answers it
    bool applies = false;   // no attached text, and an edit scope or a follow-up
};
Judgement judge(const Workspace& workspace, const Message& message, const QString& text, const Message* prior);

struct Request {
    QString text;  // the message text without its attachment list
    QueuedTurn turn;
    ModelChoice choice;
    QString key;
    std::optional<Message> prior;  // the message before the user's
    ChatSkinEdit::Scope scope = ChatSkinEdit::Scope::conversation;
    bool followUp = false;
};

struct Services {
    // Publishes the staged frame and shows the step as the run's activity.
    std::function<void(const QString&)> announce;
    // The slot a red frame on a picture points at; none when unreadable.
    localcommands::MarkedSlot markedSlot;
    // The message as the model reads it (text, or text and pictures); throws.
    std::function<QJsonValue(const Message&)> content;
};

// The context line the model gets about the skin in use.
QString contextText(const QString& skinTitle, const SkinChanges& changes, const std::optional<SkinStickerFocus>& focus,
                    const std::optional<QString>& pending, const std::optional<SkinSlot>& marked, bool redBox);

// True when a reply was appended; false hands the turn on as ordinary chat.
// Throws WorkspaceError with the message, or Cancelled.
QCoro::Task<bool> handle(Workspace& workspace, RunContext context, Request request, Services services);

}  // namespace skineditturn
