/*
 * Feeds model ids, aliases, base URLs and connection names to modelvendor::identify and checks
 * which vendor comes back. Each table row becomes one parameterized test case, which builds a
 * ModelChoice from the row and compares the result by raw id. A separate test covers the missing
 * choice and the conversion between vendors and raw ids; the table relies on that conversion
 * giving different vendors different ids.
 */
#include "provider/ModelVendor.h"

#include <gtest/gtest.h>

namespace {

struct VendorRow {
    // Doubles as the gtest case suffix, so it must be unique in the table and use only ASCII
    // letters and digits.
    const char* name;
    QString model;
    QString alias;
    QString baseURL;
    QString connectionName;
    ModelVendor expected;
    // gtest finds this friend through argument-dependent lookup and prints the row's name instead
    // of dumping the struct's bytes.
    friend void PrintTo(const VendorRow& row, std::ostream* out) { *out << row.name; }
};

class Identify : public testing::TestWithParam<VendorRow> {};

TEST_P(Identify, FindsTheVendor)
{
    const VendorRow& row = GetParam();
    ModelChoice choice;
    choice.model = row.model;
    choice.connection.baseURL = row.baseURL;
    choice.connection.name = row.connectionName;
    // The alias lives in the settings map under the model id, so it is set only when the row has
    // one. In the Alias row, "m1" says nothing about a vendor and 通义千问 alone leads to qwen.
    if (!row.alias.isEmpty())
        choice.connection.modelSettings = QMap<QString, ConnectionModelSettings>{{row.model, {row.alias, {}, true}}};
    EXPECT_EQ(modelvendor::rawValue(modelvendor::identify(choice)), modelvendor::rawValue(row.expected));
}

// Several rows pin precedence where two clues compete. "deepseek-r1-distill-qwen-32b" names two
// families and must give deepSeek, and "ollama/llama3" gives ollama although "llama3" alone gives
// meta. The connection name "SiliconFlow DeepSeek" yields generic for "m1", but the model id
// "deepseek-chat" wins over that same connection.
INSTANTIATE_TEST_SUITE_P(
    Rows, Identify,
    testing::Values(
        VendorRow{"GptDash", "gpt-4o", {}, {}, {}, ModelVendor::openAI},
        VendorRow{"OSeries", "o3-mini", {}, {}, {}, ModelVendor::openAI},
        VendorRow{"OSeriesGlued", "o1pro", {}, {}, {}, ModelVendor::generic},
        VendorRow{"OSeriesPath", "openrouter/o4-mini", {}, {}, {}, ModelVendor::openAI},
        VendorRow{"QwqCase", "Qwen/QwQ-32B", {}, {}, {}, ModelVendor::qwen},
        VendorRow{"DistillIsDeepSeek", "deepseek-r1-distill-qwen-32b", {}, {}, {}, ModelVendor::deepSeek},
        VendorRow{"ClaudeBeforeOthers", "anthropic/claude-3.5-sonnet", {}, {}, {}, ModelVendor::claude},
        VendorRow{"OllamaBeforeMeta", "ollama/llama3", {}, {}, {}, ModelVendor::ollama},
        VendorRow{"Llama", "llama3", {}, {}, {}, ModelVendor::meta},
        VendorRow{"Gemma", "gemma-2-9b", {}, {}, {}, ModelVendor::gemini},
        VendorRow{"Kimi", "kimi-k2", {}, {}, {}, ModelVendor::moonshot},
        VendorRow{"Glm", "glm-4.5", {}, {}, {}, ModelVendor::zhipu},
        VendorRow{"Abab", "abab6.5", {}, {}, {}, ModelVendor::miniMax},
        VendorRow{"Codestral", "codestral-latest", {}, {}, {}, ModelVendor::mistral},
        VendorRow{"Alias", "m1", "通义千问", {}, {}, ModelVendor::qwen},
        VendorRow{"KimiEngine", "m1", {}, "tamsel-cli://kimi", {}, ModelVendor::moonshot},
        VendorRow{"GrokEngine", "m1", {}, "tamsel-cli://grok", {}, ModelVendor::grok},
        VendorRow{"GatewayFirst", "m1", {}, "https://relay.example/v1", "SiliconFlow DeepSeek", ModelVendor::generic},
        VendorRow{"ModelBeforeGateway", "deepseek-chat", {}, "https://relay.example/v1", "SiliconFlow DeepSeek", ModelVendor::deepSeek},
        VendorRow{"OllamaPort", "m1", {}, "http://127.0.0.1:11434/v1", {}, ModelVendor::ollama},
        VendorRow{"ByName", "m1", {}, "https://relay.example/v1", "My Claude relay", ModelVendor::claude},
        VendorRow{"Nothing", "m1", {}, "https://relay.example/v1", "Relay", ModelVendor::generic}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModelVendor, RawIdsAndNoChoice)
{
    EXPECT_EQ(modelvendor::identify(std::nullopt), ModelVendor::generic);
    EXPECT_EQ(modelvendor::fromRaw(QStringLiteral("openai")), std::optional<ModelVendor>(ModelVendor::openAI));
    // Raw ids are case-sensitive: "openai" parses and "OpenAI" does not.
    EXPECT_FALSE(modelvendor::fromRaw(QStringLiteral("OpenAI")).has_value());
    // Adding or removing a vendor in allCases means changing this count.
    EXPECT_EQ(modelvendor::allCases().size(), 14);
    // The round trip fails if two listed vendors share a raw id or if fromRaw misses one.
    for (ModelVendor vendor : modelvendor::allCases())
        EXPECT_EQ(modelvendor::fromRaw(modelvendor::rawValue(vendor)), std::optional<ModelVendor>(vendor));
}

}  // namespace
