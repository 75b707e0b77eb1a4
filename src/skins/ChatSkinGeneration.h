#pragma once

#include "base/CancellationToken.h"
#include "provider/ModelChoice.h"
#include "skins/GeneratedSkin.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// A new skin asked for in plain words: a cheap local test, one model request
// for a small JSON design, and the checks that turn a design into a record.
namespace ChatSkinGeneration {

inline const QString incompleteDesign = QStringLiteral("模型返回的皮肤设计不完整，原皮肤已保留。请重新生成。");
inline const QString activity = QStringLiteral("正在设计应用皮肤…");
inline const QString saveFailed = QStringLiteral("皮肤未能保存，当前外观没有更改。");

// The model's answer.
struct Design {
    enum class Action { create, chat };
    Action action = Action::chat;
    std::optional<QString> title;
    std::optional<QString> keywords;
    std::optional<QString> primary;
    std::optional<QString> secondary;
    std::optional<QString> motif;
    std::optional<QString> emblem;
    std::optional<QStringList> stickers;
    std::optional<bool> apply;  // absent counts as true

    bool applies() const { return apply.value_or(true); }
    // A new record with a fresh id; WorkspaceError (incompleteDesign) when a rule fails.
    GeneratedSkin skin() const;
    // Strict on "action" and on each value's type; extra keys are ignored.
    static Design fromJson(const QJsonObject& object);
};

// Whether the message may ask for a new app skin.
bool isCandidate(const QString& message);
// The fixed system prompt.
QString designPrompt();
// The two messages of the request.
QJsonArray messages(const QString& request);
// The one request; the model client's errors pass through, an answer of the
// wrong shape fails with the decoder's message.
QCoro::Task<Design> resolve(QString request, ModelChoice model, QString key,
                            CancellationToken token = CancellationToken::none());

// "#RRGGBB" exactly, as 0xRRGGBB.
std::optional<qint64> hexColor(const std::optional<QString>& text);
// One emoji character, trimmed; none for anything else.
std::optional<QString> glyph(const QString& text);

// The reply once the skin is stored.
QString reply(const GeneratedSkin& skin, bool applied);

}  // namespace ChatSkinGeneration
