/*
 * Checks, without building a widget, which settings pages a search query finds and what edits do
 * to a connection's model list. The search rows set a query on a fresh state and read matches(),
 * while the test after them feeds one state several queries in turn, since the page kept between
 * queries is what it checks. The model list tests start each edit from a new stored() connection,
 * so no case depends on an earlier result. An editor run yields either a changed connection or a
 * message.
 */
#include "ui/settings/ModelListEdits.h"
#include "ui/settings/SettingsPage.h"

#include <gtest/gtest.h>

namespace {

struct SearchRow {
    const char* name;
    QString query;
    QList<SettingsPage> expected;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name for a failing
    // parameter instead of the bytes of the struct.
    friend void PrintTo(const SearchRow& row, std::ostream* out) { *out << row.name; }
};

class PageSearch : public testing::TestWithParam<SearchRow> {};

TEST_P(PageSearch, MatchesTitleAndKeywords)
{
    SettingsCenterState state;
    state.query = GetParam().query;
    EXPECT_EQ(state.matches(), GetParam().expected);
}

// 主题 finds skins and api finds connections, yet 主题 API finds nothing, so a query is not the union
// of what its words find.
INSTANTIATE_TEST_SUITE_P(
    Rows, PageSearch,
    testing::Values(SearchRow{"Empty", "", settingspage::allCases()}, SearchRow{"Blank", " \n ", settingspage::allCases()},
                    SearchRow{"EnterAnyCase", "enter", {SettingsPage::general}},
                    SearchRow{"Api", "api", {SettingsPage::connections}},
                    SearchRow{"Chrome", "chrome", {SettingsPage::extensions}},
                    SearchRow{"Restore", "恢复", {SettingsPage::archive}},
                    SearchRow{"Theme", "主题", {SettingsPage::skins}},
                    SearchRow{"TwoWordsWhole", "主题 壁纸", {SettingsPage::skins}},
                    SearchRow{"TwoWordsNotAdjacent", "主题 API", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The order of the queries matters: skins is reached by search first, then has to survive an empty
// query and one without a match before 密钥 moves on.
TEST(SettingsCenterState, SearchMovesToTheFirstMatchAndStays)
{
    SettingsCenterState state = SettingsCenterState::opened(SettingsPage::general);
    state.changeQuery(QStringLiteral("壁纸"));
    EXPECT_EQ(state.page, SettingsPage::skins);
    state.changeQuery(QString());
    EXPECT_EQ(state.page, SettingsPage::skins);
    state.changeQuery(QStringLiteral("没有这个"));
    EXPECT_EQ(state.page, SettingsPage::skins);
    EXPECT_TRUE(state.matches().isEmpty());
    state.changeQuery(QStringLiteral("密钥"));
    EXPECT_EQ(state.page, SettingsPage::connections);
}

// Model a is listed twice and has settings, so the edits show what becomes of duplicates and of
// settings. Each call makes a new id, so compare fields between two calls, not whole connections.
APIConnection stored()
{
    APIConnection c;
    c.id = QUuid::createUuid();
    c.name = QStringLiteral("Relay");
    c.baseURL = QStringLiteral("https://relay.example/v1");
    c.models = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")};
    c.modelSettings = QMap<QString, ConnectionModelSettings>{{QStringLiteral("a"), {QStringLiteral("A"), {}, false}}};
    return c;
}

TEST(ModelListEdits, EditorAddsRenamesBatchesAndRemoves)
{
    using modellistedits::EditorInput;
    // The spaces are trimmed and A counts as different from a, so it is added. The second a is
    // dropped on the way: a, b, a becomes a, b, A.
    auto result = modellistedits::editorResult(stored(), EditorInput{std::nullopt, false, false, QStringLiteral(" A "), {}});
    ASSERT_TRUE(std::holds_alternative<APIConnection>(result));
    EXPECT_EQ(std::get<APIConnection>(result).models, (QStringList{"a", "b", "A"}));

    result = modellistedits::editorResult(stored(), EditorInput{std::nullopt, false, false, QStringLiteral("b"), {}});
    EXPECT_EQ(std::get<QString>(result), modellistedits::unusableModel);

    // A batch splits at the newline and at the full-width comma into b, c and d. The listed b is
    // skipped, and the alias given with the batch is not stored for c.
    result = modellistedits::editorResult(stored(), EditorInput{std::nullopt, true, false, QStringLiteral("b\nc，d"), {QStringLiteral("ignored"), {}, true}});
    ASSERT_TRUE(std::holds_alternative<APIConnection>(result));
    EXPECT_EQ(std::get<APIConnection>(result).models, (QStringList{"a", "b", "c", "d"}));
    EXPECT_FALSE(std::get<APIConnection>(result).modelSettings->contains(QStringLiteral("c")));

    result = modellistedits::editorResult(stored(), EditorInput{std::nullopt, true, false, QStringLiteral("a, b"), {}});
    EXPECT_EQ(std::get<QString>(result), modellistedits::noNewModels);

    // A rename keeps the model's place in the list and files the settings under the new name.
    result = modellistedits::editorResult(stored(), EditorInput{QStringLiteral("b"), false, false, QStringLiteral("b2"), {{}, QStringLiteral("便宜"), true}});
    EXPECT_EQ(std::get<APIConnection>(result).models, (QStringList{"a", "b2"}));
    EXPECT_EQ(std::get<APIConnection>(result).modelSettings->value(QStringLiteral("b2")).note, QStringLiteral("便宜"));

    // Removing a takes out both copies. Its entry was the only one, so modelSettings ends as no
    // value and not as an empty map.
    result = modellistedits::editorResult(stored(), EditorInput{QStringLiteral("a"), false, true, QStringLiteral("a"), {}});
    EXPECT_EQ(std::get<APIConnection>(result).models, (QStringList{"b"}));
    EXPECT_FALSE(std::get<APIConnection>(result).modelSettings.has_value());
}

TEST(ModelListEdits, SyncAddsTickedIdsInListOrder)
{
    const QStringList listed = {"Alpha", "a", "beta", "gamma"};
    EXPECT_EQ(modellistedits::visibleModels(listed, QStringLiteral("al")), (QStringList{"Alpha"}));
    // The ticks name gamma before Alpha, but additions follow the order of listed. The stored
    // duplicate of a stays here, unlike after an editor run.
    const APIConnection next = modellistedits::withSelected(stored(), listed, {"gamma", "Alpha", "a"});
    EXPECT_EQ(next.models, (QStringList{"a", "b", "a", "Alpha", "gamma"}));
    EXPECT_EQ(next.modelSettings, stored().modelSettings);
}

}  // namespace
