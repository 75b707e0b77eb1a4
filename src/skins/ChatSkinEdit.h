#pragma once

#include "base/CancellationToken.h"
#include "provider/ModelChoice.h"
#include "skins/AppSkin.h"
#include "skins/SkinChanges.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// A model's decision on the decoration of the skin in use.
struct SkinEditDecision {
    enum class Action { place, remove, move, opacity, clarify, chat };
    Action action = Action::chat;
    std::optional<SkinSlot> slot;
    std::optional<QString> sticker;
    std::optional<double> value;
    std::optional<QString> question;
    std::optional<StickerDirection> direction;
    std::optional<qint64> distance;

    static SkinEditDecision fromJson(const QJsonObject& object);
    // Changes changes in place and returns the reply; WorkspaceError leaves them as they were.
    QString apply(SkinChanges& changes, const AppSkin& skin) const;
};

// Cheap local tests of whether a message edits the skin in use, and the
// model request that decides how.
namespace ChatSkinEdit {

enum class Scope { conversation, possibleEdit, stickerEdit };

inline const QString activity = QStringLiteral("正在检查当前皮肤…");
inline const QString notYetEdited = QStringLiteral("还没改动贴纸。请告诉我想把哪一枚贴纸往哪边挪，或是否要把它移除。");

Scope scope(const QString& message, const SkinChanges& changes, bool hasFocus);
// sidebar, composer, each at most once.
QList<SkinSlot> slotsIn(const QString& text);
QSet<QString> stickerNames(const QString& text, const SkinChanges& changes);
std::optional<SkinSlot> locationAnswer(const QString& text);
bool answersQuestion(const QString& text);

// A sticker the edits accept: the navigator's id, or one emoji character.
bool isSticker(const QString& sticker);

QString editPrompt();
QJsonArray messages(const QJsonValue& request, const QString& context);
QCoro::Task<SkinEditDecision> decide(QJsonValue request, QString context, ModelChoice model, QString key,
                                     CancellationToken token = CancellationToken::none());

}  // namespace ChatSkinEdit
