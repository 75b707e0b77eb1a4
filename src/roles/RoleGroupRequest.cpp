/*
 * Understands a chat request to put roles into a group chat, optionally creating one role and
 * naming the group, and carries it out. parse splits the sentence into new role, invitees and
 * title; members turns the invitees into profiles; finish drafts the role if needed, then finds or
 * builds the group and writes everything to the history. Because finish suspends, it reads the
 * workspace state afresh after drafting and undoes its own additions when saving fails.
 */
#include "roles/RoleGroupRequest.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/IcuRegex.h"
#include "base/Json.h"
#include "base/Text.h"
#include "roles/RoleDrafting.h"
#include "roles/RoleGroups.h"
#include "roles/WorkspaceRoles.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

#include <QPointer>
#include <QSet>
#include <unicode/uchar.h>

namespace {

// Matched against the whole invitees text. These words name nobody, so members has to look up who
// is meant in the chat.
const QStringList pairWords = {QStringLiteral("这两个人"), QStringLiteral("这两个"), QStringLiteral("这两位"),
                               QStringLiteral("这两个角色"), QStringLiteral("这两位角色"), QStringLiteral("这两个助手"),
                               QStringLiteral("他们两个"), QStringLiteral("他俩"), QStringLiteral("它们两个"),
                               QStringLiteral("这俩"), QStringLiteral("两人"), QStringLiteral("他们"), QStringLiteral("它们")};

const IcuRegex& expression()
{
    // Group 1 is the new role, 2 the invitees and 3 the title; only 2 is required.
    // "创建一个测试助手，然后把他们拉进群，群名叫质检" gives "测试助手", "他们" and "质检". The groups are lazy, so each stops at
    // the first point where the rest of the pattern fits.
    static const IcuRegex pattern(QStringLiteral(
        "^(?:(?:请|帮我|请帮我)\\s*)?(?:(?:先|再)?(?:创建|新建|新增|添加|建)\\s*(?:一个|一位|个|位)?\\s*([^，,。；;\\n]{1,60}?)\\s*"
        "[，,。；;\\s]*(?:然后|接着|并且|并|再)?\\s*)?(?:把|将|邀请)\\s*(.{1,180}?)\\s*(?:拉到|拉进|拉入|加入|邀进|放到|放进|组到)\\s*"
        "(?:同一个|一个|一|个|新)?\\s*群(?:聊)?(?:里|中)?(?:来|去)?(?:[，,。；;\\s]*(?:并|再)?\\s*(?:群名(?:称)?(?:叫|为|是|取为)?|命名为"
        "|取名为?|起名为?|叫作|叫做|叫)\\s*[:：]?\\s*(.{1,100}?))?[。！!\\s]*$"));
    return pattern;
}

bool isQuote(char16_t c)
{
    return c == u'「' || c == u'」' || c == u'『' || c == u'』' || c == u'“' || c == u'”' || c == u'"';
}

bool isBreak(char16_t u)
{
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Works on single UTF-16 units. The characters dropped here all take one unit, so a surrogate pair
// is not split.
template <typename Drop>
QString trimBy(QStringView text, Drop drop)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && drop(text[from].unicode()))
        ++from;
    while (to > from && drop(text[to - 1].unicode()))
        --to;
    return text.mid(from, to - from).toString();
}

std::optional<QString> field(const QString& text, const IcuRegex::Match& match, int group)
{
    // The groups list starts with group 1 at index 0. A negative start marks a group that took no
    // part, which gives no value, unlike a group that is empty after trimming.
    const auto [start, end] = match.groups.at(group - 1);
    if (start < 0)
        return std::nullopt;
    return trimBy(QStringView(text).mid(start, end - start), [](char16_t c) {
        return isQuote(c) || isBreak(c) || u_isUWhiteSpace(UChar32(c));
    });
}

// Compares ids alone, so order, repeats and later edits to a profile make no difference.
bool sameIDs(const QList<GPTProfile>& members, const QList<GPTProfile>& wanted)
{
    QSet<QUuid> a;
    QSet<QUuid> b;
    for (const GPTProfile& m : members)
        a.insert(m.id);
    for (const GPTProfile& m : wanted)
        b.insert(m.id);
    return a == b;
}

}  // namespace

bool RoleGroupRequest::refersToPair(const QString& invitees)
{
    return pairWords.contains(text::trimmed(invitees));
}

std::optional<RoleGroupRequest> RoleGroupRequest::parse(const QString& input)
{
    const QString text = text::trimmed(input);
    const std::optional<IcuRegex::Match> match = expression().firstMatch(text);
    if (!match)
        return std::nullopt;
    RoleGroupRequest request;
    request.newRole = field(text, *match, 1);
    if (request.newRole) {
        QString name = *request.newRole;
        // Cuts at most one suffix, trying "的角色" before the "角色" it ends in, so no "的" is left
        // behind. A name that is nothing but the suffix stays whole, and "测试助手" keeps its ending
        // because only "的助手" is listed.
        for (const QString& word : {QStringLiteral("的角色"), QStringLiteral("角色"), QStringLiteral("的助手")}) {
            if (name.endsWith(word) && name.size() > word.size()) {
                name.chop(word.size());
                break;
            }
        }
        // Cutting the suffix can expose a closing quote: "「测试」角色" arrives as "测试」角色", becomes
        // "测试」" and is trimmed to "测试".
        request.newRole = trimBy(name, [](char16_t c) {
            return isQuote(c) || (!isBreak(c) && u_isUWhiteSpace(UChar32(c)));
        });
    }
    request.invitees = field(text, *match, 2).value_or(QString());
    request.title = field(text, *match, 3);
    // A plain invitation such as "把小王和小李拉进群" creates nothing, has no title and uses no pair word,
    // so it is not a request of this kind.
    if (!request.newRole && !request.title && !refersToPair(request.invitees))
        return std::nullopt;
    return request;
}

QList<GPTProfile> RoleGroupRequest::members(const QList<GPTProfile>& roles, const QList<Message>& messages,
                                            const std::optional<GPTProfile>& named) const
{
    if (refersToPair(invitees)) {
        // A pair is always two roles: the named one and one other, or the last two created in this
        // chat.
        const int needed = named ? 1 : 2;
        QList<GPTProfile> collected;
        // Goes from the newest message back. If the chat created A, B and C, the pair is B and C;
        // with D as the named role it is C and D.
        for (qsizetype i = messages.size() - 1; i >= 0 && collected.size() < needed; --i) {
            const std::optional<QUuid>& id = messages.at(i).createdRoleID();
            if (!id || (named && *id == named->id))
                continue;
            if (std::any_of(collected.begin(), collected.end(), [&](const GPTProfile& p) { return p.id == *id; }))
                continue;
            const auto role = std::find_if(roles.begin(), roles.end(), [&](const GPTProfile& p) { return p.id == *id; });
            // A deleted role stops the request. Searching further back would invite somebody the
            // user did not mean.
            if (role == roles.end())
                throw WorkspaceError(QStringLiteral("刚提到的角色已被删除。请写出要入群的两个角色名。"));
            // Prepending undoes the backward walk, leaving the members in the order they were
            // created.
            collected.prepend(*role);
        }
        if (named)
            collected.append(*named);
        if (collected.size() != 2)
            throw WorkspaceError(QStringLiteral("这段对话里还不能确定“两个人”是哪两位。请写出两个角色名再建群。"));
        return collected;
    }
    QList<GPTProfile> pool = roles;
    // A role drafted for this request is not in the stored list yet, so it is added to the pool to
    // be found by name.
    if (named && std::none_of(roles.begin(), roles.end(), [&](const GPTProfile& p) { return p.id == named->id; }))
        pool.append(*named);
    const std::optional<QList<GPTProfile>> found =
        RoleGroupLogic::invitation(QStringLiteral("把") + invitees + QStringLiteral("拉进群"), pool);
    if (!found || found->isEmpty())
        throw WorkspaceError(QStringLiteral("请写出要入群的角色名。"));
    return *found;
}

QJsonObject RoleGroupRequest::toJson() const
{
    QJsonObject o{{QStringLiteral("invitees"), invitees}};
    // Absent fields are left out, so fromJson restores them as absent and not as empty strings.
    if (newRole)
        o.insert(QStringLiteral("newRole"), *newRole);
    if (title)
        o.insert(QStringLiteral("title"), *title);
    return o;
}

RoleGroupRequest RoleGroupRequest::fromJson(const QJsonObject& o)
{
    RoleGroupRequest request;
    request.invitees = o.value(QStringLiteral("invitees")).toString();
    if (o.value(QStringLiteral("newRole")).isString())
        request.newRole = o.value(QStringLiteral("newRole")).toString();
    if (o.value(QStringLiteral("title")).isString())
        request.title = o.value(QStringLiteral("title")).toString();
    return request;
}

namespace rolegrouprequest {

QCoro::Task<> finish(Workspace& workspace, RoleGroupRequest request, QUuid source, ModelChoice choice,
                     RunContext context)
{
    // The workspace may be destroyed while this coroutine is suspended; the pointer then turns
    // null and is tested after each co_await.
    QPointer<Workspace> self(&workspace);
    std::optional<GPTProfile> created;
    if (request.newRole) {
        const QList<GPTProfile> roles = workspaceroles::roles(workspace);
        const bool exists = std::any_of(roles.begin(), roles.end(), [&](const GPTProfile& p) { return p.name == *request.newRole; });
        // A role that already has exactly this name is used as it is, without asking the model.
        if (!exists) {
            const GPTProfile draft = co_await roledrafting::generateRole(
                workspace, QStringLiteral("创建一个名为「") + *request.newRole + QStringLiteral("」的助手。"), choice,
                context.cancellation);
            if (!self)
                throw Cancelled();
            GPTProfile role = GPTProfile::make();
            // The user's name for the role wins over the one the model chose; only the summary and
            // instructions come from the draft.
            role.name = *request.newRole;
            role.summary = draft.summary;
            role.instructions = draft.instructions;
            created = role;
        }
    }
    if (!self)
        throw Cancelled();
    context.cancellation.throwIfCancelled();
    const Conversation* chat = workspace.history().conversation(source);
    if (!chat)
        throw WorkspaceError(QStringLiteral("原对话已移除，未创建群聊。"));
    // Read again because the list may have changed while the draft was being written.
    const QList<GPTProfile> roles = workspaceroles::roles(workspace);
    QList<GPTProfile> sameNamed;
    if (request.newRole)
        for (const GPTProfile& role : roles)
            if (role.name == *request.newRole)
                sameNamed.append(role);
    if (sameNamed.size() > 1)
        throw WorkspaceError(QStringLiteral("有多个同名角色，未建群。请为角色设置不同的名字。"));
    // If a role of that name has appeared meanwhile, it is used and the draft is dropped; saveRole
    // below follows the same rule.
    const std::optional<GPTProfile> named = sameNamed.size() == 1 ? std::optional<GPTProfile>(sameNamed.first()) : created;
    const QList<GPTProfile> members = request.members(roles, chat->messages, named);
    const QString title = request.title ? *request.title : RoleGroupLogic::defaultTitle(members);

    const Conversation* found = nullptr;
    for (const Conversation& c : workspace.history().conversations) {
        // An open group with the same title, project, folder and members is reused, so repeating a
        // request does not build a second one.
        if (!c.isArchived() && c.title == title && c.projectID == chat->projectID && c.projectFolder == chat->projectFolder
            && c.groupMembers && sameIDs(*c.groupMembers, members)) {
            found = &c;
            break;
        }
    }
    Conversation group;
    if (!found) {
        group.id = QUuid::createUuid();
        group.title = title;
        group.projectFolder = chat->projectFolder;
        group.projectID = chat->projectID;
        group.groupMembers = members;
    }
    // The id is copied now because found points into the list of conversations, which the change
    // below may move. After that, found is only tested for null.
    const QUuid groupID = found ? found->id : group.id;
    const bool saveRole = sameNamed.isEmpty() && created.has_value();

    QStringList names;
    for (const GPTProfile& member : members)
        names.append(member.name);
    QString text;
    if (saveRole)
        text += QStringLiteral("已创建「") + created->name + QStringLiteral("」。");
    text += found ? QStringLiteral("已找到现有群聊") : QStringLiteral("已建立群聊");
    text += QStringLiteral("「") + title + QStringLiteral("」，成员为") + names.join(QStringLiteral("、")) + QStringLiteral("。");
    Message notice;
    notice.id = QUuid::createUuid();
    notice.fromUser = false;
    notice.text = text;
    notice.createdAt = Timestamp::fromDateTime(Clock::current().now());
    notice.runID = workspace.sessions().of(context).currentRun();
    if (named)
        notice.extras().createdRoleID = named->id;
    notice.extras().createdGroupID = groupID;

    bool listWasAbsent = false;
    // Role, notice and group are added in one change. The source chat was looked up above with no
    // suspension since, so it is still there.
    workspace.modifyHistory([&](History& history) {
        if (saveRole) {
            // Remembered so that undoing can restore a missing list as missing, not as an empty
            // one.
            listWasAbsent = !history.gptProfiles.has_value();
            QList<GPTProfile> saved = history.gptProfiles.value_or(QList<GPTProfile>{});
            saved.append(*created);
            history.gptProfiles = saved;
        }
        history.conversation(source)->messages.append(notice);
        if (!found)
            history.conversations.prepend(group);
    });
    const bool saved = co_await workspace.persist();
    // With the workspace gone there is nothing left to undo, so this ends without an error.
    if (!self || saved)
        co_return;
    // Only what this call added is taken back; other changes made meanwhile stay.
    workspace.modifyHistory([&](History& history) {
        // Entries are removed by id, since their positions may have shifted during the save. The
        // list itself is reset only if this call created it and nobody else has added to it.
        if (saveRole && history.gptProfiles) {
            history.gptProfiles->removeIf([&](const GPTProfile& p) { return p.id == created->id; });
            if (listWasAbsent && history.gptProfiles->isEmpty())
                history.gptProfiles.reset();
        }
        // The chat may have been removed during the save, so here its lookup can fail.
        if (Conversation* target = history.conversation(source))
            target->messages.removeIf([&](const Message& m) { return m.id == notice.id; });
        // A group that existed before this request is left in place.
        if (!found)
            history.conversations.removeIf([&](const Conversation& c) { return c.id == group.id; });
    });
    throw WorkspaceError(QStringLiteral("无法保存这次操作，未创建角色或群聊。"));
}

}  // namespace rolegrouprequest
