/*
 * Reads invitation sentences into role lists and turns role lists into group chats kept in the
 * workspace history. invitation changes nothing; its result has the form that createRoleGroup and
 * inviteRoles take. Those two change the history in memory first, then await the save, and on a
 * failed save take their additions out again by id and throw. inviteRoles hands over to
 * createRoleGroup when the selected chat has no member list. Chats hold copies of the profiles, so
 * membership is decided by id and not by name.
 */
#include "roles/RoleGroups.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/IcuRegex.h"
#include "base/Text.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "store/WorkspaceProjects.h"

#include <QPointer>
#include <unicode/uchar.h>

namespace RoleGroupLogic {

namespace {

// No entry is the beginning of another, so at most one can match at a given place and the order is
// free. An added word that begins with an existing one would have to stand before it.
const QStringList separators = {QStringLiteral("以及"), QStringLiteral("还有"), QStringLiteral("和"), QStringLiteral("与"),
                                QStringLiteral("跟"),   QStringLiteral("、"),   QStringLiteral("，"), QStringLiteral(","),
                                QStringLiteral("及")};

bool isSpace(QChar c)
{
    // White space that is not a line break.
    const char16_t u = c.unicode();
    // These are LF, VT, FF, CR, NEL and the line and paragraph separators, which u_isUWhiteSpace
    // would accept. Tab (0x09) lies just below the range and still counts as space.
    if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029)
        return false;
    return u_isUWhiteSpace(UChar32(u));
}

QString trimSpaces(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isSpace(text[from]))
        ++from;
    while (to > from && isSpace(text[to - 1]))
        --to;
    return text.mid(from, to - from).toString();
}

Message notice(QString text)
{
    Message message;
    message.id = QUuid::createUuid();
    message.fromUser = false;
    message.text = std::move(text);
    message.extras().speaker = QStringLiteral("群聊");
    message.createdAt = Timestamp::fromDateTime(Clock::current().now());
    return message;
}

}  // namespace

// 翻译官 and 小李 give "翻译官、小李的群聊". An empty list would give only the suffix; createRoleGroup rejects
// that case before it gets here.
QString defaultTitle(const QList<GPTProfile>& members)
{
    QStringList names;
    for (const GPTProfile& member : members)
        names.append(member.name);
    return names.join(QStringLiteral("、")) + QStringLiteral("的群聊");
}

std::optional<QList<GPTProfile>> invitation(const QString& text, const QList<GPTProfile>& roles)
{
    // The lazy capture ends at the first verb that lets the rest match. "把翻译官和小李拉进群" therefore
    // captures "翻译官和小李"; a greedy one would run on to "翻译官和小李拉" and use the bare 进 as the verb.
    static const IcuRegex pattern(QStringLiteral(
        "^(?:请|帮我|请帮我)?(?:把|将|邀请)\\s*(.+?)\\s*(?:拉到|拉进|拉入|加入|进)\\s*(?:同一个|一个|这个|当前|本|这|新)?群(?:聊)?(?:里|中)?(?:来|去)?[。！!\\s]*$"));
    const std::optional<IcuRegex::Match> match = pattern.firstMatch(text);
    if (!match || match->start != 0 || match->end != text.size())
        return std::nullopt;
    QString rest = match->captured(text, 1);
    QList<GPTProfile> result;
    // Each pass takes one name and one separator off the front of rest, so the loop ends by
    // returning or throwing. After a trailing separator rest is empty, no name matches, and the
    // next pass throws.
    while (true) {
        rest = trimSpaces(rest);
        if (rest.startsWith(QLatin1Char('@')))
            rest.remove(0, 1);
        // The longest matching name wins: with roles 小李 and 小李子, the text "小李子和…" means 小李子. Two
        // matches of equal length must be the same name, so a count above 1 means the text cannot
        // tell the roles apart. The pointer stays valid because roles is not changed here.
        const GPTProfile* winner = nullptr;
        int longestCount = 0;
        for (const GPTProfile& role : roles) {
            // An empty name would match any text and consume nothing.
            if (role.name.isEmpty() || !rest.startsWith(role.name))
                continue;
            if (!winner || role.name.size() > winner->name.size()) {
                winner = &role;
                longestCount = 1;
            } else if (role.name.size() == winner->name.size()) {
                ++longestCount;
            }
        }
        if (!winner || longestCount > 1)
            throw WorkspaceError(QStringLiteral("无法唯一匹配「") + rest + QStringLiteral("」。请在机器人页用「新建群聊」选择成员。"));
        if (std::none_of(result.begin(), result.end(), [&](const GPTProfile& p) { return p.id == winner->id; }))
            result.append(*winner);
        rest = trimSpaces(QStringView(rest).mid(winner->name.size()));
        if (rest.isEmpty())
            return result;
        // Space alone does not part two names, so "小李 小王" throws. So does "小李子" when only 小李
        // exists, since 子 is left over after the match.
        bool separated = false;
        for (const QString& separator : separators) {
            if (rest.startsWith(separator)) {
                rest.remove(0, separator.size());
                separated = true;
                break;
            }
        }
        if (!separated)
            throw WorkspaceError(QStringLiteral("角色名之间请用「和」或顿号分隔。"));
    }
}

QCoro::Task<QUuid> createRoleGroup(Workspace& workspace, QList<GPTProfile> members, QString name)
{
    if (members.isEmpty())
        throw WorkspaceError(QStringLiteral("请先选择群成员。"));
    const QString trimmed = text::trimmed(name);
    Conversation chat;
    chat.id = QUuid::createUuid();
    chat.title = trimmed.isEmpty() ? defaultTitle(members) : trimmed;
    chat.projectFolder = workspace.history().directory;
    if (const auto project = workspaceprojects::activeProject(workspace))
        chat.projectID = project->id;
    chat.groupMembers = members;
    // Read before the new chat is selected, as the way back if the save fails.
    const std::optional<QUuid> previous = workspace.selected();

    workspace.modifyHistory([&](History& history) { history.conversations.prepend(chat); });
    ConversationActions::of(workspace).select(chat.id);
    // The workspace can be destroyed while the save is awaited. The reference cannot show that,
    // but the QPointer turns null, so it is tested before workspace is used again.
    QPointer<Workspace> self(&workspace);
    const bool saved = co_await workspace.persist();
    if (!self)
        co_return chat.id;
    if (!saved) {
        workspace.modifyHistory([&](History& history) {
            history.conversations.removeIf([&](const Conversation& c) { return c.id == chat.id; });
        });
        if (!previous)
            workspace.setSelected(std::nullopt);
        else
            ConversationActions::of(workspace).select(*previous);
        throw WorkspaceError(QStringLiteral("未能保存群聊。"));
    }
    co_return chat.id;
}

QCoro::Task<> inviteRoles(Workspace& workspace, QList<GPTProfile> roles, QString message)
{
    const std::optional<QUuid> selected = workspace.selected();
    const Conversation* chat = selected ? workspace.history().conversation(*selected) : nullptr;
    if (!chat || !chat->groupMembers) {
        co_await createRoleGroup(workspace, roles, QString());
        co_return;
    }
    // Kept by value because pointers into the history may not outlive a change to it; later steps
    // look the chat up again by this id.
    const QUuid chatID = chat->id;
    QList<GPTProfile> added;
    QStringList names;
    for (const GPTProfile& role : roles) {
        const bool member = std::any_of(chat->groupMembers->begin(), chat->groupMembers->end(),
                                        [&](const GPTProfile& m) { return m.id == role.id; });
        if (!member) {
            added.append(role);
            names.append(role.name);
        }
    }
    Message request;
    request.id = QUuid::createUuid();
    request.fromUser = true;
    request.text = message;
    request.createdAt = Timestamp::fromDateTime(Clock::current().now());
    const Message reply = notice(added.isEmpty() ? QStringLiteral("这些角色已经在群里了。")
                                                 : names.join(QStringLiteral("、")) + QStringLiteral(" 已加入群聊。"));
    workspace.modifyHistory([&](History& history) {
        Conversation* target = history.conversation(chatID);
        target->groupMembers->append(added);
        target->messages.append(request);
        target->messages.append(reply);
    });
    QPointer<Workspace> self(&workspace);
    const bool saved = co_await workspace.persist();
    if (!self || saved)
        co_return;
    // Only what this call added is taken back; other changes made meanwhile stay.
    workspace.modifyHistory([&](History& history) {
        Conversation* target = history.conversation(chatID);
        if (!target)
            return;
        target->messages.removeIf([&](const Message& m) { return m.id == request.id || m.id == reply.id; });
        if (target->groupMembers) {
            for (const GPTProfile& role : added) {
                QList<GPTProfile>& members = *target->groupMembers;
                // Added members were appended, so the search runs from the back, and the break
                // limits it to one entry for each added role.
                for (qsizetype at = members.size() - 1; at >= 0; --at) {
                    if (members.at(at).id == role.id) {
                        members.removeAt(at);
                        break;
                    }
                }
            }
        }
    });
    throw WorkspaceError(QStringLiteral("未能保存群成员。"));
}

}  // namespace RoleGroupLogic
