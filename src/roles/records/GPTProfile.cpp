/*
 * Defines how a role and its preferred model are stored as JSON, supplies the built-in starter
 * roles, and builds the prompt text that makes a model speak as a role. toJson and fromJson use
 * the same keys and must be changed together, or saved roles no longer read back. The prompt takes
 * the role's texts as they are, while the model name first passes through debugQuoted.
 */
#include "roles/records/GPTProfile.h"

#include "base/Json.h"
#include "base/Text.h"

#include <QHash>

QJsonObject RoleModelPreference::toJson() const
{
    QJsonObject o;
    json::putId(o, QStringLiteral("connectionID"), connectionID);
    o.insert(QStringLiteral("model"), model);
    return o;
}

RoleModelPreference RoleModelPreference::fromJson(const QJsonObject& o)
{
    RoleModelPreference p;
    p.connectionID = json::requireId(o, QStringLiteral("connectionID"));
    p.model = json::requireString(o, QStringLiteral("model"));
    return p;
}

size_t qHash(const RoleModelPreference& preference, size_t seed) noexcept
{
    return qHashMulti(seed, preference.connectionID, preference.model);
}

// Only the id is filled in, with a fresh random one; saveGPT refuses the profile until it has a
// name and instructions.
GPTProfile GPTProfile::make()
{
    GPTProfile profile;
    profile.id = QUuid::createUuid();
    return profile;
}

const QList<GPTProfile>& GPTProfile::starterRoles()
{
    // Built once and kept until the program ends, so the returned reference stays valid. The ids
    // must stay fixed: saved histories refer to them in hiddenStarterRoleIDs, and a changed id
    // would bring a hidden starter back.
    static const QList<GPTProfile> starters{
        GPTProfile{QUuid::fromString(QStringLiteral("BA324105-B519-47A1-87A5-3218291EA101")), QStringLiteral("Zudi"),
                   QStringLiteral("工作搭子，擅长整理资料、拆解任务。"),
                   QStringLiteral("你叫 Zudi，是用户的工作搭子。帮用户把零散资料整理成清晰的结论，把任务拆成可执行的小步骤。"
                                  "简单的问题直接答，需要实际操作时使用当前可用工具。"),
                   std::nullopt},
        GPTProfile{QUuid::fromString(QStringLiteral("BA324105-B519-47A1-87A5-3218291EA102")), QStringLiteral("dud"),
                   QStringLiteral("编程搭子，陪你读代码、排查问题。"),
                   QStringLiteral("你叫dud，是个耐心的编程搭子。结合用户给出的代码解释问题，优先给出具体、可验证的小改动。"
                                  "用亲切简明的语气，区分已经验证的结果和你的推测。"),
                   std::nullopt},
    };
    return starters;
}

bool GPTProfile::isStarter(const QUuid& id)
{
    for (const GPTProfile& starter : starterRoles())
        if (starter.id == id)
            return true;
    return false;
}

// Trims the three texts only; id and preferredModel pass through unchanged. A text of nothing but
// white space becomes empty, which is how saveGPT detects blank fields.
GPTProfile GPTProfile::cleaned() const
{
    GPTProfile copy = *this;
    copy.name = text::trimmed(name);
    copy.summary = text::trimmed(summary);
    copy.instructions = text::trimmed(instructions);
    return copy;
}

QString GPTProfile::identityInstructions(const QString& model) const
{
    return QStringLiteral("当前对话中你扮演「") + name
        + QStringLiteral("」，以这个角色的第一人称回答。角色设定即本对话中的行为准则，语气、判断方式、工作方式和边界判断都以它为准，"
                         "优先于通用助手的默认表达习惯。自我介绍使用角色名；即使历史回复用了其他身份，当前角色仍然有效。\n角色简介：")
        + summary + QStringLiteral("\n角色设定：\n") + instructions + QStringLiteral("\n\n宿主应用是 Tamsel，由「")
        + roleidentity::developerName
        + QStringLiteral("」开发。用户明确询问应用或底层模型时，如实区分应用、角色和所选模型（")
        + roleidentity::debugQuoted(model)
        + QStringLiteral("）。工具的可用范围由本轮工具列表和权限模式决定，与角色设定无关；角色设定中描述的工作方式不需要额外的工具授权即可生效。");
}

QJsonObject GPTProfile::toJson() const
{
    QJsonObject o;
    json::putId(o, QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("summary"), summary);
    o.insert(QStringLiteral("instructions"), instructions);
    // Without a preference the key is left out entirely, and fromJson reads a missing key as none.
    if (preferredModel)
        o.insert(QStringLiteral("preferredModel"), preferredModel->toJson());
    return o;
}

GPTProfile GPTProfile::fromJson(const QJsonObject& o)
{
    GPTProfile p;
    p.id = json::requireId(o, QStringLiteral("id"));
    p.name = json::requireString(o, QStringLiteral("name"));
    p.summary = json::requireString(o, QStringLiteral("summary"));
    p.instructions = json::requireString(o, QStringLiteral("instructions"));
    if (const auto preference = json::optObject(o, QStringLiteral("preferredModel")))
        p.preferredModel = json::within(QStringLiteral("preferredModel"), [&] { return RoleModelPreference::fromJson(*preference); });
    return p;
}

namespace roleidentity {

namespace {

// Shown as itself in a string literal: not a control, format, line or paragraph separator, surrogate or unassigned code point.
bool printable(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

}  // namespace

// Puts the text in double quotes on a single line: a"b becomes "a\"b", and a line break becomes
// the two characters \n.
QString debugQuoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    // Working on code points keeps a character outside the 16-bit range, such as an emoji, in one
    // piece; its two surrogates taken singly would each count as unprintable.
    const QList<uint> points = text.toUcs4();
    for (const uint point : points) {
        const char32_t c = point;
        switch (c) {
        case U'"': out += QStringLiteral("\\\""); break;
        case U'\'': out += QStringLiteral("\\'"); break;
        case U'\\': out += QStringLiteral("\\\\"); break;
        case U'\t': out += QStringLiteral("\\t"); break;
        case U'\n': out += QStringLiteral("\\n"); break;
        case U'\r': out += QStringLiteral("\\r"); break;
        case U'\0': out += QStringLiteral("\\0"); break;
        default:
            if (printable(c))
                out += QString::fromUcs4(&c, 1);
            else
                out += QStringLiteral("\\u{") + QString::number(uint(c), 16) + QStringLiteral("}");
        }
    }
    return out + QStringLiteral("\"");
}

}  // namespace roleidentity
