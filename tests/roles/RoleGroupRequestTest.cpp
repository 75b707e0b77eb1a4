/*
 * Checks how a typed sentence leads to a group of roles. The short form, an invitation, is
 * resolved straight to saved roles. The longer form is first parsed into a role to create, the
 * members as written and a group title; its members call then resolves that text against the saved
 * roles, the chat and the role just made. Refusals arrive as exceptions whose message is shown to
 * the user, so the tests compare the exact text.
 */
#include "base/Errors.h"
#include "roles/RoleGroupRequest.h"
#include "roles/RoleGroups.h"

#include <gtest/gtest.h>

namespace {

// Each call makes a new id, so two roles with the same name are still two different roles. The
// test for ambiguous names relies on this.
GPTProfile role(const QString& name)
{
    return GPTProfile{QUuid::createUuid(), name, QString(), QStringLiteral("设定"), std::nullopt};
}

// An empty result means that nothing was thrown, so a missing refusal shows up as a text mismatch.
// Exceptions of other types pass through and fail the test.
QString failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const WorkspaceError& error) {
        return error.message();
    }
    return QString();
}

// Keeps the order of the roles, so the comparisons also check the order of the members.
QStringList names(const QList<GPTProfile>& roles)
{
    QStringList out;
    for (const GPTProfile& p : roles)
        out.append(p.name);
    return out;
}

TEST(Invitation, ResolvesNamesInOrder)
{
    const GPTProfile a = role(QStringLiteral("甲"));
    const GPTProfile b = role(QStringLiteral("乙"));
    const GPTProfile c = role(QStringLiteral("丙"));
    const GPTProfile wang = role(QStringLiteral("小王"));
    const GPTProfile prince = role(QStringLiteral("小王子"));
    const QList<GPTProfile> all{a, b, c, wang, prince};
    // The at sign is dropped, and both the list comma and 和 separate names.
    EXPECT_EQ(names(*RoleGroupLogic::invitation(QStringLiteral("请把@甲、乙和丙拉进群聊。"), all)),
              (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    // 小王 is the beginning of 小王子 and stands before it in the list of roles. Both must be matched
    // whole and returned in the order of the sentence.
    EXPECT_EQ(names(*RoleGroupLogic::invitation(QStringLiteral("把小王子和小王拉进群"), all)),
              (QStringList{QStringLiteral("小王子"), QStringLiteral("小王")}));
    // A role named twice joins once.
    EXPECT_EQ(names(*RoleGroupLogic::invitation(QStringLiteral("把甲和甲拉进群"), all)), QStringList{QStringLiteral("甲")});
    EXPECT_EQ(names(*RoleGroupLogic::invitation(QStringLiteral("邀请 乙以及丙 进群来！"), all)),
              (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
    // More text after the invitation makes it no invitation at all. The result is then empty and
    // no exception is thrown.
    EXPECT_FALSE(RoleGroupLogic::invitation(QStringLiteral("把甲拉进群然后开会"), all));
    EXPECT_FALSE(RoleGroupLogic::invitation(QStringLiteral("你好"), all));
}

TEST(Invitation, RefusesNamesItCannotSeparateOrResolve)
{
    const GPTProfile a = role(QStringLiteral("甲"));
    const QList<GPTProfile> all{a, role(QStringLiteral("乙"))};
    const QString separate = QStringLiteral("角色名之间请用「和」或顿号分隔。");
    // A space is not accepted as a separator. Both parts are known names, so the message asks for
    // a separator and does not report an unknown role.
    EXPECT_EQ(failure([&] { RoleGroupLogic::invitation(QStringLiteral("把甲 乙拉进群"), all); }), separate);
    EXPECT_EQ(failure([&] { RoleGroupLogic::invitation(QStringLiteral("把甲甲拉进群"), {a}); }), separate);
    // Two saved roles are called 甲. Neither is picked; the message is the same as for a name that
    // no role has.
    EXPECT_EQ(failure([&] { RoleGroupLogic::invitation(QStringLiteral("把甲拉进群"), {a, role(QStringLiteral("甲"))}); }),
              QStringLiteral("无法唯一匹配「甲」。请在机器人页用「新建群聊」选择成员。"));
    EXPECT_EQ(failure([&] { RoleGroupLogic::invitation(QStringLiteral("把甲和丁拉进群"), all); }),
              QStringLiteral("无法唯一匹配「丁」。请在机器人页用「新建群聊」选择成员。"));
    // A full-width at sign is part of the name text.
    EXPECT_EQ(failure([&] { RoleGroupLogic::invitation(QStringLiteral("把＠甲拉进群"), all); }),
              QStringLiteral("无法唯一匹配「＠甲」。请在机器人页用「新建群聊」选择成员。"));
}

struct ParseCase {
    const char* name;
    QString text;
    // The braces in the table hold, in this order, the role to create, the members and the group
    // title.
    std::optional<RoleGroupRequest> expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class TypedRequests : public testing::TestWithParam<ParseCase> {};

TEST_P(TypedRequests, Parse)
{
    EXPECT_EQ(RoleGroupRequest::parse(GetParam().text), GetParam().expected);
}

const QString translator = QStringLiteral("翻译官");
// Members stay one piece of text with the separator still in it. Splitting and matching wait until
// members is called.
const QString pair = QStringLiteral("翻译官和小李");

// A plain invitation gives no request, since it neither creates a role nor sets a title nor uses a
// pair word. Quotes and the word 角色 after a name are cut off, so 「翻译官」角色 gives 翻译官, but a name
// that is nothing but 角色 keeps it. A line break inside the role name or the members refuses the
// whole text.
INSTANTIATE_TEST_SUITE_P(
    Texts, TypedRequests,
    testing::Values(
        ParseCase{"plainInvitationIsNone", QStringLiteral("把小王和小李拉进群"), std::nullopt},
        ParseCase{"titleOnly", QStringLiteral("把小王和小李拉进群，群名叫周报组"),
                  RoleGroupRequest{std::nullopt, QStringLiteral("小王和小李"), QStringLiteral("周报组")}},
        ParseCase{"politeWithRoleWord", QStringLiteral("请帮我先新建一位翻译官角色，再把翻译官和小李拉到同一个群里"),
                  RoleGroupRequest{translator, pair, std::nullopt}},
        ParseCase{"quotedName", QStringLiteral("新建「翻译官」，把翻译官和小李拉进群"), RoleGroupRequest{translator, pair, std::nullopt}},
        ParseCase{"quotedNameWithRoleWord", QStringLiteral("新建「翻译官」角色，把翻译官和小李拉进群"),
                  RoleGroupRequest{translator, pair, std::nullopt}},
        ParseCase{"example", QStringLiteral("创建一个翻译官，然后把翻译官和小李拉进群，群名叫出海小组"),
                  RoleGroupRequest{translator, pair, QStringLiteral("出海小组")}},
        ParseCase{"pairWord", QStringLiteral("把他俩拉进群"), RoleGroupRequest{std::nullopt, QStringLiteral("他俩"), std::nullopt}},
        ParseCase{"lineBreakInName", QStringLiteral("创建翻\n译官，然后把翻译官和小李拉进群"), std::nullopt},
        ParseCase{"lineBreakInMembers", QStringLiteral("创建翻译官，然后把翻译官\n和小李拉进群"), std::nullopt},
        ParseCase{"nameThatIsOnlyTheWord", QStringLiteral("创建角色，把角色和小李拉进群"),
                  RoleGroupRequest{QStringLiteral("角色"), QStringLiteral("角色和小李"), std::nullopt}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pair words find their roles through createdRoleID. The text is the same for each role and tells
// nothing about which one was made.
Message created(const GPTProfile& role)
{
    Message m = Message::make(false, QStringLiteral("已创建"));
    m.extras().createdRoleID = role.id;
    return m;
}

TEST(TypedRequestMembers, PairWordsTakeTheLastCreatedRoles)
{
    const GPTProfile one = role(QStringLiteral("一"));
    const GPTProfile two = role(QStringLiteral("二"));
    const GPTProfile three = role(QStringLiteral("三"));
    const GPTProfile fresh = role(QStringLiteral("小明"));
    const QList<GPTProfile> roles{one, two, three};
    const RoleGroupRequest them{std::nullopt, QStringLiteral("他俩"), QStringLiteral("搭档")};
    const QList<Message> chat{created(one), created(two), created(three)};
    // Three roles were created, and "他俩" takes the last two, 二 and 三, in the order of their
    // creation.
    EXPECT_EQ(names(them.members(roles, chat, std::nullopt)), (QStringList{QStringLiteral("二"), QStringLiteral("三")}));

    const RoleGroupRequest withNew{QStringLiteral("小明"), QStringLiteral("这两个人"), std::nullopt};
    // The new role counts as the latest one, so the chat has to supply just one more: 一 from the
    // chat, then 小明.
    EXPECT_EQ(names(withNew.members(roles, {created(one)}, fresh)), (QStringList{QStringLiteral("一"), QStringLiteral("小明")}));
    EXPECT_EQ(failure([&] { withNew.members(roles, {}, fresh); }),
              QStringLiteral("这段对话里还不能确定“两个人”是哪两位。请写出两个角色名再建群。"));
    // The chat's last two are 二 and 三, but only 一 is still saved. The request is refused and does
    // not reach back to an older role.
    EXPECT_EQ(failure([&] { them.members({one}, chat, std::nullopt); }),
              QStringLiteral("刚提到的角色已被删除。请写出要入群的两个角色名。"));

    const RoleGroupRequest named{QStringLiteral("小明"), QStringLiteral("一和二"), std::nullopt};
    // Names written out are taken literally: 小明 is to be created but is not among them, so it does
    // not join.
    EXPECT_EQ(names(named.members(roles, {}, fresh)), (QStringList{QStringLiteral("一"), QStringLiteral("二")}));
    const RoleGroupRequest withUnsaved{QStringLiteral("小明"), QStringLiteral("小明和三"), std::nullopt};
    // The new role is not in the saved list, yet it is found by name, and the order follows the
    // text.
    EXPECT_EQ(names(withUnsaved.members(roles, {}, fresh)), (QStringList{QStringLiteral("小明"), QStringLiteral("三")}));
}

}  // namespace
