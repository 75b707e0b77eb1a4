/*
 * Checks the path of a chat message that edits the skin: first the message is sorted by scope,
 * then a prompt is built for the model, and finally its JSON answer is decoded and applied to the
 * stored changes. Decoding refuses malformed or unknown values, while apply() checks them against
 * the current skin and stickers. apply() either edits the changes in place and returns a reply for
 * the user, or throws a UserFacingError and leaves them as they were.
 */
#include "base/Errors.h"
#include "roles/records/RoleGroupLogic.h"
#include "skins/ChatSkinEdit.h"
#include "skins/ThemedSkin.h"

#include <gtest/gtest.h>

namespace {

using ChatSkinEdit::Scope;

// Wraps the JSON as the content of an assistant message, the form in which decode() takes an
// answer. Bad content makes it throw a UserFacingError.
SkinEditDecision decisionOf(const QString& json)
{
    return RoleGroupLogic::decode<SkinEditDecision>(
        QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), json}});
}

const char* scopeName(Scope scope)
{
    switch (scope) {
    case Scope::conversation: return "conversation";
    case Scope::possibleEdit: return "possibleEdit";
    case Scope::stickerEdit: return "stickerEdit";
    }
    // Reached only for a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new scope is not handled.
    return "?";
}

TEST(ChatSkinEdit, ScopeOfMessages)
{
    // With this sticker in place, a message may refer to it by its emoji alone.
    SkinChanges moon;
    moon.sidebar = QStringLiteral("🌙");
    // Some rows form pairs that differ in one input. 把它往右挪 is a sticker edit only with focus,
    // because 它 names nothing by itself, and 🌙再往左 is one only while 🌙 is in place. Questions,
    // negations and requests to generate or switch a skin stay conversation even when they mention
    // a sticker, and so does a word quoted in backticks.
    const struct {
        const char* text;
        bool focus;
        bool withMoon;
        Scope scope;
    } rows[] = {
        {"帮我把侧栏的贴纸往左挪一点", false, false, Scope::stickerEdit},
        {"贴纸往左", false, false, Scope::stickerEdit},
        {"这个贴纸好看吗", false, false, Scope::conversation},
        {"麻烦看看这个贴纸", false, false, Scope::possibleEdit},
        {"帮我生成一个贴纸皮肤", false, false, Scope::conversation},
        {"怎么加贴纸", false, false, Scope::conversation},
        {"不要把贴纸移走", false, false, Scope::conversation},
        {"把皮肤调淡一点", false, false, Scope::possibleEdit},
        {"帮我换个皮肤", false, false, Scope::conversation},
        {"帮我把皮肤弄好看点", false, false, Scope::possibleEdit},
        {"把它往右挪", true, false, Scope::stickerEdit},
        {"把它往右挪", false, false, Scope::conversation},
        {"🌙再往左", false, true, Scope::stickerEdit},
        {"🌙再往左", false, false, Scope::conversation},
        {"move the sticker please", false, false, Scope::stickerEdit},
        {"把银澜往上挪", false, false, Scope::stickerEdit},
        {"Please EDIT the skin colours", false, false, Scope::possibleEdit},
        {"Make the SKIN lighter, please", false, false, Scope::conversation},
        {"看看`贴纸`", false, false, Scope::conversation},
    };
    for (const auto& row : rows) {
        // The literals hold UTF-8 bytes and have to be decoded before the Chinese words and emoji
        // can match.
        const Scope scope = ChatSkinEdit::scope(QString::fromUtf8(row.text), row.withMoon ? moon : SkinChanges{}, row.focus);
        EXPECT_EQ(scope, row.scope) << row.text << " gave " << scopeName(scope);
    }
}

TEST(ChatSkinEdit, SlotsNamesAndShortAnswers)
{
    EXPECT_EQ(ChatSkinEdit::slotsIn(QStringLiteral("从侧边栏移到输入框")), (QList<SkinSlot>{SkinSlot::sidebar, SkinSlot::composer}));
    EXPECT_EQ(ChatSkinEdit::slotsIn(QStringLiteral("Sidebar")), QList<SkinSlot>{SkinSlot::sidebar});
    // A direction by itself does not name a slot.
    EXPECT_TRUE(ChatSkinEdit::slotsIn(QStringLiteral("右边")).isEmpty());

    SkinChanges changes;
    changes.sidebar = QStringLiteral("⭐");
    changes.composer = QStringLiteral("Yinlan");  // stored names are matched as written
    // Case is ignored for the built-in sticker but not for stored names. YINLAN therefore yields
    // stickerID, while the stored "Yinlan" is not found in the text.
    EXPECT_EQ(ChatSkinEdit::stickerNames(QStringLiteral("⭐ 和 YINLAN"), changes),
              (QSet<QString>{QStringLiteral("⭐"), themedskin::stickerID}));
    EXPECT_TRUE(ChatSkinEdit::stickerNames(QStringLiteral("别的"), changes).isEmpty());

    // A location needs exactly one slot, so naming both gives none. Spaces around the text are
    // ignored but not those inside, so 往右12像素 is an answer and 往右 12像素 is not. Percentages may use
    // the full-width sign, and 1000% is refused.
    const struct {
        const char* text;
        std::optional<SkinSlot> slot;
        // Also true for answers without a slot, such as a direction or a percentage.
        bool answers;
    } rows[] = {
        {" 放在输入框右上角吧。 ", SkinSlot::composer, true},
        {"侧栏", SkinSlot::sidebar, true},
        {"就侧边栏那个银澜吧", SkinSlot::sidebar, true},
        {"侧栏和输入框", std::nullopt, false},
        {"左边", std::nullopt, true},
        {"左边一点", std::nullopt, true},
        {"往右12像素", std::nullopt, true},
        {"往右 12像素", std::nullopt, false},
        {"30%", std::nullopt, true},
        {" 30％ ", std::nullopt, true},
        {"1000%", std::nullopt, false},
        {"往上挪一下吧", std::nullopt, false},
    };
    for (const auto& row : rows) {
        const QString text = QString::fromUtf8(row.text);
        EXPECT_EQ(ChatSkinEdit::locationAnswer(text), row.slot) << row.text;
        EXPECT_EQ(ChatSkinEdit::answersQuestion(text), row.answers) << row.text;
    }
}

TEST(ChatSkinEdit, PromptNamesTheNavigatorSticker)
{
    const QString prompt = ChatSkinEdit::editPrompt();
    const QStringList lines = prompt.split(QLatin1Char('\n'));
    // Asserted because the lines are read by index below.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("贴纸可用 yinlan（白发航海少女的透明站位装饰），或单个 emoji。")));
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("明确添加例 {\"action\":\"place\",\"slot\":\"sidebar\",\"sticker\":\"yinlan\"}。")));
    // The user's text is the first argument but the last message; the description of the current
    // skin goes before it.
    const QJsonArray sent = ChatSkinEdit::messages(QStringLiteral("把贴纸挪开"), QStringLiteral("当前皮肤：经典。"));
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(1).toObject().value(u"content").toString(), QStringLiteral("当前皮肤：经典。"));
    EXPECT_EQ(sent.at(2).toObject().value(u"content").toString(), QStringLiteral("把贴纸挪开"));
}

TEST(SkinEditDecision, ApplyingChangesOrRefuses)
{
    const AppSkin classic = AppSkin::classic();
    // Only the id and title are set: the title appears in replies, and a generated skin counts as
    // one whose background opacity can be changed.
    GeneratedSkin record;
    record.id = QUuid::createUuid();
    record.title = QStringLiteral("星海");
    const AppSkin star = AppSkin::generated(record);
    // Pairs ⭐ with an offset, to show what happens to the offset when the sticker is replaced or
    // removed.
    SkinChanges held;
    held.composer = QStringLiteral("⭐");
    held.composerOffset = StickerOffset{3, -2};
    // Has the same offset as above but already holds 🌙, so placing 🌙 again must keep it.
    SkinChanges moonComposer;
    moonComposer.composer = QStringLiteral("🌙");
    moonComposer.composerOffset = StickerOffset{3, -2};
    SkinChanges moonSidebar;
    moonSidebar.sidebar = QStringLiteral("🌙");
    // 16 is the furthest a composer sticker can move to the right.
    SkinChanges atEdge;
    atEdge.composer = QStringLiteral("🌙");
    atEdge.composerOffset = StickerOffset{16, 0};
    SkinChanges navigator;
    navigator.sidebar = themedskin::stickerID;

    const QString noSticker = QStringLiteral("没有找到可用的贴纸素材，当前皮肤没有改动。");
    const QString noMove = QStringLiteral("没有找到要移动的贴纸，当前皮肤没有改动。");
    const QString badDistance = QStringLiteral("移动距离无效，当前皮肤没有改动。");
    const QString noWallpaper = QStringLiteral("当前皮肤没有可调整的背景图，或透明度无效。");
    // An empty error goes with a filled reply and the other way round.
    struct Row {
        const char* name;
        QString json;
        SkinChanges before;
        AppSkin skin;
        QString reply;  // empty: the error below
        QString error;
        // May be left empty where the reply alone is enough.
        std::function<void(const SkinChanges&)> check;
    };
    // Moves are clamped and the reply names the distance really covered: 30 to the right in the
    // composer becomes 16, and 1000 down in the sidebar becomes 24. Without a distance it is 8,
    // and 0 or 1001 is refused. An opacity of 0.125 is shown as 13% but stored unrounded. Digits
    // and # have the Unicode emoji property as bases of keycaps, so testing that property alone
    // would let them pass; a family joined from several code points still counts as one emoji.
    const Row rows[] = {
        {"place replaces and drops the offset", R"({"action":"place","slot":"composer","sticker":"🌙"})", held, classic,
         QStringLiteral("已在「经典」的输入框右上角放上🌙，其他位置保持原样。"), {},
         [](const SkinChanges& c) {
             EXPECT_EQ(c.composer, QStringLiteral("🌙"));
             // The offset (3, -2) belonged to ⭐, so the new sticker starts at the default
             // position.
             EXPECT_FALSE(c.composerOffset.has_value());
         }},
        {"placing the same keeps the offset", R"({"action":"place","slot":"composer","sticker":"🌙"})", moonComposer,
         classic, QStringLiteral("已在「经典」的输入框右上角放上🌙，其他位置保持原样。"), {},
         [](const SkinChanges& c) { EXPECT_EQ(c.composerOffset, (StickerOffset{3, -2})); }},
        {"the navigator by her full name", R"({"action":"place","slot":"sidebar","sticker":"yinlan"})", {}, classic,
         QStringLiteral("已在「经典」的侧栏顶部放上领航员银澜，其他位置保持原样。"), {}, {}},
        {"a joined family emoji", "{\"action\":\"place\",\"slot\":\"sidebar\",\"sticker\":\"👨‍👩‍👧\"}", {}, classic,
         QStringLiteral("已在「经典」的侧栏顶部放上👨‍👩‍👧，其他位置保持原样。"), {}, {}},
        {"two emoji", R"({"action":"place","slot":"sidebar","sticker":"🌙🌙"})", {}, classic, {}, noSticker, {}},
        {"a digit", R"({"action":"place","slot":"sidebar","sticker":"1"})", {}, classic, {}, noSticker, {}},
        {"a hash", R"({"action":"place","slot":"sidebar","sticker":"#"})", {}, classic, {}, noSticker, {}},
        {"a letter", R"({"action":"place","slot":"sidebar","sticker":"a"})", {}, classic, {}, noSticker, {}},
        {"untrimmed", R"({"action":"place","slot":"sidebar","sticker":" 🌙"})", {}, classic, {}, noSticker, {}},
        {"no slot", R"({"action":"place","sticker":"🌙"})", {}, classic, {},
         QStringLiteral("请指定放在侧栏还是输入框。当前皮肤没有改动。"), {}},
        {"remove another sticker", R"({"action":"remove","slot":"sidebar","sticker":"⭐"})", moonSidebar, classic,
         QStringLiteral("这个位置没有找到要移除的自定义贴纸。"), {},
         [](const SkinChanges& c) { EXPECT_EQ(c.sidebar, QStringLiteral("🌙")); }},
        {"remove from an empty slot", R"({"action":"remove","slot":"sidebar"})", {}, classic,
         QStringLiteral("这个位置没有找到要移除的自定义贴纸。"), {}, {}},
        {"remove", R"({"action":"remove","slot":"composer"})", held, classic,
         QStringLiteral("已移除「经典」输入框右上角的自定义贴纸。"), {},
         [](const SkinChanges& c) {
             EXPECT_FALSE(c.composer.has_value());
             // The offset goes with the sticker, otherwise the next one placed here would inherit
             // it.
             EXPECT_FALSE(c.composerOffset.has_value());
         }},
        {"move right to the edge", R"({"action":"move","slot":"composer","direction":"right","distance":30})",
         [] { SkinChanges c; c.composer = QStringLiteral("🌙"); return c; }(), classic,
         QStringLiteral("已把「经典」输入框右上角的🌙向右挪了 16 点。"), {},
         [](const SkinChanges& c) { EXPECT_EQ(c.composerOffset, (StickerOffset{16, 0})); }},
        {"at the edge already", R"({"action":"move","slot":"composer","direction":"right","distance":30})", atEdge,
         classic, QStringLiteral("「经典」的🌙已经到达这个位置的边缘，没有继续移动。"), {},
         [](const SkinChanges& c) { EXPECT_EQ(c.composerOffset, (StickerOffset{16, 0})); }},
        {"left by the default", R"({"action":"move","slot":"sidebar","direction":"left"})", moonSidebar, classic,
         QStringLiteral("已把「经典」侧栏顶部的🌙向左挪了 8 点。"), {},
         [](const SkinChanges& c) { EXPECT_EQ(c.sidebarOffset, (StickerOffset{-8, 0})); }},
        {"the navigator by her short name", R"({"action":"move","slot":"sidebar","direction":"down","distance":1000})",
         navigator, classic, QStringLiteral("已把「经典」侧栏顶部的银澜向下挪了 24 点。"), {}, {}},
        {"distance 0", R"({"action":"move","slot":"sidebar","direction":"left","distance":0})", moonSidebar, classic, {},
         badDistance, {}},
        {"distance 1001", R"({"action":"move","slot":"sidebar","direction":"left","distance":1001})", moonSidebar,
         classic, {}, badDistance, {}},
        {"no direction", R"({"action":"move","slot":"sidebar"})", moonSidebar, classic, {}, noMove, {}},
        {"an empty slot", R"({"action":"move","slot":"composer","direction":"up"})", moonSidebar, classic, {}, noMove, {}},
        {"opacity on a plain skin", R"({"action":"opacity","value":0.5})", {}, classic, {}, noWallpaper, {}},
        {"opacity rounds half away", R"({"action":"opacity","value":0.125})", {}, star,
         QStringLiteral("已将「星海」的背景图不透明度调为 13%。"), {},
         [](const SkinChanges& c) { EXPECT_EQ(c.wallpaperOpacity, 0.125); }},
        {"opacity 0", R"({"action":"opacity","value":0})", {}, star, QStringLiteral("已将「星海」的背景图不透明度调为 0%。"), {}, {}},
        {"opacity 1", R"({"action":"opacity","value":1})", {}, AppSkin::themed(),
         QStringLiteral("已将「潮汐远航」的背景图不透明度调为 100%。"), {}, {}},
        {"opacity 1.2", R"({"action":"opacity","value":1.2})", {}, star, {}, noWallpaper, {}},
        {"opacity -0.1", R"({"action":"opacity","value":-0.1})", {}, star, {}, noWallpaper, {}},
        {"clarify", R"({"action":"clarify","question":"哪一枚？"})", {}, star, {}, QStringLiteral("没有可应用的皮肤修改。"), {}},
        {"chat", R"({"action":"chat"})", {}, star, {}, QStringLiteral("没有可应用的皮肤修改。"), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A copy, so that row.before remains available for the comparison after a refusal.
        SkinChanges changes = row.before;
        const SkinEditDecision decision = decisionOf(row.json);
        // An empty reply marks a row in which apply() has to throw.
        if (row.reply.isEmpty()) {
            try {
                decision.apply(changes, row.skin);
                ADD_FAILURE() << "no error";
            } catch (const UserFacingError& error) {
                EXPECT_EQ(error.message(), row.error);
            }
            // A refusal must not leave a half-made edit behind, since the message tells the user
            // that nothing changed.
            EXPECT_EQ(changes, row.before);
            continue;
        }
        // Removing a missing sticker or moving one that is at the edge also ends here: these
        // return a reply and do not throw.
        EXPECT_EQ(decision.apply(changes, row.skin), row.reply);
        // Calling an empty std::function would throw std::bad_function_call.
        if (row.check)
            row.check(changes);
    }
}

TEST(SkinEditDecision, DecodingRefusesUnknownValues)
{
    // Each text has one bad value: an unknown slot, direction or action, a fractional distance, or
    // a number given as text. A whole number out of range, such as 1001, is not among them because
    // apply() refuses it.
    for (const char* json : {R"({"action":"place","slot":"left"})", R"({"action":"move","direction":"sideways"})",
                             R"({"action":"move","distance":8.5})", R"({"action":"opacity","value":"0.5"})",
                             R"({"action":"paint"})"}) {
        try {
            decisionOf(QString::fromUtf8(json));
            ADD_FAILURE() << json;
        } catch (const UserFacingError& error) {
            // The message is the same whichever field is wrong.
            EXPECT_EQ(error.message(), RoleGroupLogic::incompleteAnswer) << json;
        }
    }
    // A null slot counts as not given, and the unknown key "more" is ignored, so extra output from
    // the model does not spoil a usable answer.
    const SkinEditDecision decision =
        decisionOf(QStringLiteral(R"({"action":"move","slot":null,"direction":"up","distance":12,"more":true})"));
    EXPECT_EQ(decision.action, SkinEditDecision::Action::move);
    EXPECT_FALSE(decision.slot.has_value());
    EXPECT_EQ(decision.direction, StickerDirection::up);
    EXPECT_EQ(decision.distance, 12);
}

}  // namespace
