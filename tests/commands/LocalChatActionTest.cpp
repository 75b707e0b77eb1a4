/*
 * Checks how typed chat text becomes a local action or none. Small helpers build the expected
 * actions, the table feeds each text to parse together with the skins on offer and the sticker
 * context, and the results are compared as JSON and by equality. Further tests cover progress and
 * clock questions, the same text asked under changing circumstances, and the way through JSON and
 * back. The texts are UTF-8 literals, so they go through QString::fromUtf8.
 */
#include "commands/LocalChatAction.h"

#include "skins/ThemedSkin.h"

#include <gtest/gtest.h>

namespace {

using Kind = LocalChatAction::Kind;
using Action = std::optional<LocalChatAction>;

// Like the other helpers it returns an optional, so that an expected action and an expected none
// fit the same table column.
Action simple(Kind kind)
{
    return LocalChatAction::simple(kind);
}

Action project(ProjectAction which)
{
    LocalChatAction action = LocalChatAction::simple(Kind::project);
    action.projectAction = which;
    return action;
}

Action skin(const QString& name)
{
    LocalChatAction action = LocalChatAction::simple(Kind::selectSkin);
    action.skinName = name;
    return action;
}

Action wallpaper(double opacity)
{
    LocalChatAction action = LocalChatAction::simple(Kind::wallpaper);
    action.opacity = opacity;
    return action;
}

// Leaving out the name or the slot means the text did not say which sticker or where; marked
// stands for a text that refers to the red frame.
Action move(std::optional<QString> name, std::optional<SkinSlot> slot, StickerDirection direction, qint64 distance,
            bool marked = false)
{
    return LocalChatAction::adjust(name, slot, StickerAdjustment::move(direction, distance), marked);
}

Action removal(std::optional<QString> name, std::optional<SkinSlot> slot, bool marked = false)
{
    return LocalChatAction::adjust(name, slot, StickerAdjustment::remove(), marked);
}

// inContext is handed to parse as its last argument and decides whether short texts such as \"删除\"
// count as sticker commands. An expected none means the text is no local command.
struct Case {
    const char* text;
    bool inContext;
    Action expected;
};

TEST(LocalChatActionTest, RecognisesTheCommandsOfItsTable)
{
    // Expected as the name of the sticker whenever the text carries this emoji; an ordinary word
    // in its place, as in \"加一个猫\", gives none.
    const QString whale = QStringLiteral("🐳");
    // Distances: \"一点点\" is 4, \"一点\" or no amount is 8, and a written number is taken as it is.
    // Wallpaper: 30% transparency is an opacity of 1 - 0.3 = 0.7, 80% opacity is 0.8, and 101%
    // gives none. Skins: an unknown name is accepted only when it ends in 皮肤, and \"Ocean Blue\"
    // comes back as \"oceanblue\". One 请 in front is allowed, two are not.
    const QList<Case> cases{
        {"/HELP", false, simple(Kind::help)},
        {"  本机能做什么？ ", false, simple(Kind::help)},
        {"帮助", false, std::nullopt},
        {"请查看当前模型", false, simple(Kind::modelStatus)},
        {"请请查看当前模型", false, std::nullopt},
        {"麻烦你帮我查看当前模型", false, std::nullopt},
        {"查看 MCP 状态。", false, simple(Kind::mcpStatus)},
        {"检查 MCP 连接！", false, simple(Kind::mcpCheck)},
        {"请帮我构建当前项目！", false, project(ProjectAction::build)},
        {"运行项目测试", false, project(ProjectAction::test)},
        {"部署这个项目", false, project(ProjectAction::deploy)},
        {"查看代码差异", false, std::nullopt},
        {"当前项目概况", false, simple(Kind::projectOverview)},
        {"有哪些皮肤", false, simple(Kind::listSkins)},
        {"现在用的是什么皮肤", false, simple(Kind::skinStatus)},
        {"去掉贴纸", false, removal(std::nullopt, std::nullopt)},
        {"删除", false, std::nullopt},
        {"删除", true, removal(std::nullopt, std::nullopt)},
        {"移除当前皮肤侧栏的贴纸", false, removal(std::nullopt, SkinSlot::sidebar)},
        {"删除这个皮肤红框里的🐳", false, removal(whale, std::nullopt, true)},
        {"把银澜去掉吧", false, removal(themedskin::stickerID, std::nullopt)},
        {"把侧栏的贴纸往左挪一点点", false, move(std::nullopt, SkinSlot::sidebar, StickerDirection::left, 4)},
        {"往左挪", true, move(std::nullopt, std::nullopt, StickerDirection::left, 8)},
        {"往左挪", false, std::nullopt},
        {"输入框的贴纸上移20像素", false, move(std::nullopt, SkinSlot::composer, StickerDirection::up, 20)},
        {"把它往下挪3个点", true, move(std::nullopt, std::nullopt, StickerDirection::down, 3)},
        {"上", true, std::nullopt},
        {"把红框里的它往右移一点", false, move(std::nullopt, std::nullopt, StickerDirection::right, 8, true)},
        {"换成经典", false, skin(QStringLiteral("经典"))},
        {"换成不存在", false, std::nullopt},
        {"换成不存在皮肤", false, skin(QStringLiteral("不存在皮肤"))},
        {"切换到「Ocean Blue」", false, skin(QStringLiteral("oceanblue"))},
        {"把背景透明度调到30%", false, wallpaper(0.7)},
        {"背景图片不透明度设为80％", false, wallpaper(0.8)},
        {"背景透明度调到101%", false, std::nullopt},
        {"在当前皮肤侧栏加一个🐳", false, LocalChatAction::place(SkinSlot::sidebar, false, whale)},
        {"在当前皮肤侧栏加一个猫", false, std::nullopt},
        {"在当前皮肤这个红框这里加一个🐳", false, LocalChatAction::place(std::nullopt, true, whale)},
        {"在这个红框这里加一个🐳", false, std::nullopt},
        {"当前皮肤加一个领航员银澜到输入框", false,
         LocalChatAction::place(SkinSlot::composer, false, themedskin::stickerID)},
        {"给皮肤侧栏贴1", false, std::nullopt},
        {"今天天气怎么样", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Action got =
            LocalChatAction::parse(QString::fromUtf8(c.text), {QStringLiteral("经典"), QStringLiteral("Ocean Blue")},
                                   c.inContext);
        // Fatal, so that past the check for an empty result both optionals hold a value and can be
        // dereferenced.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got)
            continue;
        // The opacity is worked out from a percentage, so it is compared with a tolerance: 1 - 0.3
        // need not be the same double as 0.7.
        if (got->kind == Kind::wallpaper) {
            EXPECT_NEAR(got->opacity, c.expected->opacity, 1e-9);
            continue;
        }
        // Compared as JSON as well as by ==, so a field that only one of the two forms covers
        // still shows up.
        EXPECT_EQ(got->toJson(), c.expected->toJson());
        EXPECT_TRUE(*got == *c.expected);
    }
}

TEST(LocalChatActionTest, ProgressAndClockQuestionsComeFirst)
{
    // Recognised with no skins on offer and with the sticker context set, so the context does not
    // turn the question into a sticker command.
    const auto progress = LocalChatAction::parse(QStringLiteral("上次做到哪了"), {}, true);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->kind, Kind::taskProgress);

    const auto clock = LocalChatAction::parse(QStringLiteral("现在几点了？"), {}, false);
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->kind, Kind::clock);
    // The action carries the parsed question along, so subject and language are known without
    // reading the text again.
    EXPECT_EQ(clock->clock, (LocalClockQuestion{LocalClockQuestion::Subject::time, LocalClockQuestion::Language::chinese}));
}

TEST(LocalChatActionTest, TheSameTextFollowsTheSkinsAndTheContextOfEachAsk)
{
    // One text asked in turn with other skins on offer or another sticker context, as sends in a row do.
    const QStringList ocean{QStringLiteral("海洋")};
    // Each text is asked three times with the middle ask changed. An answer remembered by text
    // alone would fail the second row, and a remembered none would fail the third.
    const struct {
        const char* text;
        QStringList names;
        bool inContext;
        Action expected;
    } rows[] = {
        {"换成海洋", ocean, false, skin(QStringLiteral("海洋"))},
        {"换成海洋", {}, false, std::nullopt},
        {"换成海洋", ocean, false, skin(QStringLiteral("海洋"))},
        {"往左挪", {}, true, move(std::nullopt, std::nullopt, StickerDirection::left, 8)},
        {"往左挪", {}, false, std::nullopt},
        {"往左挪", {}, true, move(std::nullopt, std::nullopt, StickerDirection::left, 8)},
    };
    for (const auto& row : rows) {
        QString text = QString::fromUtf8(row.text);
        const Action got = LocalChatAction::parse(text, row.names, row.inContext);
        EXPECT_EQ(got, row.expected) << row.text << " in context " << row.inContext;
        // The caller's string changed in place afterwards leaves the next ask's answer alone.
        text[0] = QLatin1Char('x');
    }
}

TEST(LocalChatActionTest, JsonFormRoundTrips)
{
    // The texts cover different fields: direction and distance, a named sticker in the red frame,
    // opacity, a project action, a clock question and a skin name.
    for (const char* text : {"把红框里的它往右移一点", "删除这个皮肤红框里的🐳", "把背景透明度调到30%", "部署当前项目",
                             "今天几号", "换成经典"}) {
        SCOPED_TRACE(text);
        const auto action = LocalChatAction::parse(QString::fromUtf8(text), {QStringLiteral("经典")}, false);
        ASSERT_TRUE(action);
        const auto decoded = LocalChatAction::fromJson(action->toJson());
        ASSERT_TRUE(decoded);
        // Exact equality holds even for the opacity, because the double is passed through the JSON
        // object without being written out as text.
        EXPECT_TRUE(*decoded == *action);
    }
    // An unknown kind has to give none and not fall back to some default action.
    EXPECT_FALSE(LocalChatAction::fromJson(QJsonObject{{QStringLiteral("kind"), QStringLiteral("nonsense")}}));
}

}  // namespace
