/*
 * Converts a saved prompt to and from a JSON object, using the same three keys both ways.
 */
#include "schedule/PromptSkill.h"

#include "base/Json.h"

QJsonObject PromptSkill::toJson() const
{
    QJsonObject object;
    json::putId(object, QStringLiteral("id"), id);
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("prompt"), prompt);
    return object;
}

PromptSkill PromptSkill::fromJson(const QJsonObject& object)
{
    PromptSkill skill;
    // Replaces the random id that the default initializer made, so a loaded skill keeps its
    // identity.
    skill.id = json::requireId(object, QStringLiteral("id"));
    skill.title = json::requireString(object, QStringLiteral("title"));
    skill.prompt = json::requireString(object, QStringLiteral("prompt"));
    return skill;
}
