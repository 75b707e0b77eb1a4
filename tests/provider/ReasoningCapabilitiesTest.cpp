/*
 * Checks how a ModelChoice turns its base URL, model id and stored preferences into reasoning and
 * fast-mode behaviour. Most tests walk a local table of rows, build a choice through the choice()
 * helper and stream the row's name into the assertion, so one failing row does not hide the
 * others. The tests run from recognising the provider, through accepted levels and fast-mode
 * availability, to how preferences are stored and adjusted, and end with the JSON fields sent in a
 * request or the error thrown instead. The same model id can behave differently per provider, so
 * rows vary both.
 */
#include "base/Errors.h"
#include "base/Json.h"
#include "provider/ModelChoice.h"
#include "provider/SiliconFlowReasoning.h"

#include <QJsonDocument>
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

const QString openAI = QStringLiteral("https://api.openai.com/v1");
const QString deepSeek = QStringLiteral("https://api.deepseek.com");
const QString siliconFlow = QStringLiteral("https://api.siliconflow.cn/v1");
// This host belongs to no known provider, so choices built on it take the gateway path, with
// family ChatProvider::other.
const QString gateway = QStringLiteral("https://relay.example.com/v1");

// Builds a choice whose connection offers just the given model. Leaving priority out means the
// gateway's support is unstated, which the fast-mode table treats as unavailable.
ModelChoice choice(const QString& baseURL, const QString& model, std::optional<bool> priority = std::nullopt)
{
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.baseURL = baseURL;
    connection.models = {model};
    connection.gatewaySupportsPriority = priority;
    return ModelChoice{connection, model};
}

using E = ReasoningEffort;

struct FamilyRow {
    const char* name;
    QString baseURL;
    ChatProvider family;
};

// Surrounding whitespace, letter case, the port and a trailing dot on the host must not change the
// family. Text without a host and tamsel-cli engine addresses both fall to other, so this value
// alone cannot tell an engine from a gateway.
TEST(ReasoningCapabilities, ProviderFamilyComesFromTheTrimmedHost)
{
    const FamilyRow rows[] = {
        {"upper case host with port", QStringLiteral("  HTTPS://API.OPENAI.COM:443/v1 \n"), ChatProvider::openAI},
        {"trailing dot", QStringLiteral("https://api.deepseek.com./"), ChatProvider::deepSeek},
        {"second siliconflow host", QStringLiteral("https://api.siliconflow.com/v1"), ChatProvider::siliconFlow},
        {"relay", gateway, ChatProvider::other},
        {"no host", QStringLiteral("not a url"), ChatProvider::other},
        {"engine address", QStringLiteral("tamsel-cli://codex"), ChatProvider::other},
    };
    for (const auto& row : rows)
        EXPECT_EQ(choice(row.baseURL, QStringLiteral("m")).connection.chatProvider(), row.family) << row.name;
}

struct EffortRow {
    const char* name;
    QString baseURL;
    QString model;
    // Levels left out are asserted as refused, so an empty list means the model takes none of the
    // four.
    QList<E> accepted;  // of low, medium, high, maximum
};

// A date suffix is ignored only at the very end of the id. The dated o3 refuses maximum just as o3
// does, while the same id with "-preview" after the date no longer counts as o3 and accepts all
// four levels. Letter case and the "Qwen/" prefix make no difference for Qwen3 on siliconflow, yet
// the Coder variant takes no level.
TEST(ReasoningCapabilities, AcceptedLevelsByProviderAndModel)
{
    const QList<E> all{E::low, E::medium, E::high, E::maximum};
    const QList<E> noMax{E::low, E::medium, E::high};
    const EffortRow rows[] = {
        {"gpt-4o takes no level", openAI, QStringLiteral("gpt-4o"), {}},
        {"gpt-5.2 takes maximum", openAI, QStringLiteral("gpt-5.2"), all},
        {"o3 refuses maximum", openAI, QStringLiteral("o3"), noMax},
        {"dated o3 behaves as o3", openAI, QStringLiteral("o3-2025-04-16"), noMax},
        {"date elsewhere is kept", openAI, QStringLiteral("o3-2025-04-16-preview"), all},
        {"deepseek official takes all", deepSeek, QStringLiteral("deepseek-chat"), all},
        {"siliconflow v4 refuses low", siliconFlow, QStringLiteral("deepseek-ai/DeepSeek-V4"), {E::medium, E::high, E::maximum}},
        {"siliconflow qwen3 coder takes none", siliconFlow, QStringLiteral("Qwen/Qwen3-Coder-480B"), {}},
        {"siliconflow qwen3 with prefix and case", siliconFlow, QStringLiteral("Qwen/QWEN3-32B"), all},
        {"gateway takes all", gateway, QStringLiteral("anything"), all},
        {"codex engine takes all", QStringLiteral("tamsel-cli://codex"), QStringLiteral("gpt-5"), all},
        {"gemini engine takes none", QStringLiteral("tamsel-cli://gemini"), QStringLiteral("gemini-3"), {}},
    };
    for (const auto& row : rows) {
        const ModelChoice c = choice(row.baseURL, row.model);
        // Automatic must be accepted even by models whose list is empty, since it is the state
        // that asks for no particular level.
        EXPECT_TRUE(c.supportsReasoningEffort(E::automatic)) << row.name;
        // The level is printed as its enum number, because the row name alone would not show which
        // of the four checks failed.
        for (E level : all)
            EXPECT_EQ(c.supportsReasoningEffort(level), row.accepted.contains(level)) << row.name << " " << int(level);
    }
}

struct FastRow {
    const char* name;
    QString baseURL;
    QString model;
    // Goes into the connection's gatewaySupportsPriority.
    std::optional<bool> priority;
    FastModeAvailability availability;
    bool estimate;
    const char* detail;
};

// The priority flag matters only for gateways: the deepseek, siliconflow and engine rows set it to
// true and stay unavailable. Being official does not imply a speed estimate either, as gpt-6-mini
// has none while gpt-6-astra shows one, together with a different detail text.
TEST(ReasoningCapabilities, FastModeAvailabilityEstimateAndDetail)
{
    const FastRow rows[] = {
        {"gpt-4o official", openAI, QStringLiteral("gpt-4o"), {}, FastModeAvailability::official, false, "请求 OpenAI 优先处理，费用可能更高。"},
        {"gpt-5.6 shows estimate", openAI, QStringLiteral("gpt-5.6"), {}, FastModeAvailability::official, true,
         "Codex 参考生成速度约为标准模式的 1.5 倍。API 实际速度以服务商为准，优先处理费用可能更高。"},
        {"any gpt-6", openAI, QStringLiteral("gpt-6-mini"), {}, FastModeAvailability::official, false, "请求 OpenAI 优先处理，费用可能更高。"},
        {"gpt-6 astra estimate", openAI, QStringLiteral("gpt-6-astra"), {}, FastModeAvailability::official, true,
         "Codex 参考生成速度约为标准模式的 1.5 倍。API 实际速度以服务商为准，优先处理费用可能更高。"},
        {"unlisted openai", openAI, QStringLiteral("o1"), {}, FastModeAvailability::unavailable, false, "OpenAI 的快速模式支持列表未列出此模型。"},
        {"deepseek", deepSeek, QStringLiteral("deepseek-chat"), true, FastModeAvailability::unavailable, false, "DeepSeek 官方接口未提供优先处理。"},
        {"siliconflow", siliconFlow, QStringLiteral("x"), true, FastModeAvailability::unavailable, false, "硅基流动官方接口未提供此优先处理参数。"},
        {"gateway flagged", gateway, QStringLiteral("x"), true, FastModeAvailability::gateway, false, "此网关已设置为支持优先处理。实际速度和费用以网关为准。"},
        {"gateway unflagged", gateway, QStringLiteral("x"), {}, FastModeAvailability::unavailable, false,
         "网关的优先处理能力尚未确认。确认服务商支持后，可在「模型与连接」中启用。"},
        {"engine", QStringLiteral("tamsel-cli://codex"), QStringLiteral("gpt-5"), true, FastModeAvailability::unavailable, false,
         "本机引擎不发送 API 优先处理参数。"},
    };
    for (const auto& row : rows) {
        const ModelChoice c = choice(row.baseURL, row.model, row.priority);
        EXPECT_EQ(c.fastModeAvailability(), row.availability) << row.name;
        EXPECT_EQ(c.showsFastModeSpeedEstimate(), row.estimate) << row.name;
        // The text is compared in full, so any change to the user-facing wording has to be
        // repeated in the table.
        EXPECT_EQ(c.fastModeDetail(), QString::fromUtf8(row.detail)) << row.name;
    }
}

TEST(ReasoningCapabilities, ModelFamilyTests)
{
    // The o3 here is followed by a slash, so it is not the final part of the id and does not
    // count.
    EXPECT_FALSE(choice(gateway, QStringLiteral("openai/o3/")).isGatewayReasoningModel());
    EXPECT_FALSE(choice(gateway, QStringLiteral("Qwen/Qwen3-Embedding-8B")).isGatewayReasoningModel());
    // The next three lines fix where the name ends: "o1" matches alone or before a dash, but not
    // when another letter follows directly.
    EXPECT_TRUE(choice(gateway, QStringLiteral("o1")).isGatewayReasoningModel());
    EXPECT_TRUE(choice(gateway, QStringLiteral("o1-preview")).isGatewayReasoningModel());
    EXPECT_FALSE(choice(gateway, QStringLiteral("o1x")).isGatewayReasoningModel());
    // Vendor prefix, letter case and the ":free" suffix must all be ignored for this to match.
    EXPECT_TRUE(choice(gateway, QStringLiteral("deepseek/DeepSeek-V4:free")).isDeepSeekV4());
    EXPECT_TRUE(siliconflow::canSuppressAutomaticThinking(QStringLiteral("zai/GLM-5:free")));
    // Guards against plain prefix matching, since "glm-50" begins with "glm-5".
    EXPECT_FALSE(siliconflow::canSuppressAutomaticThinking(QStringLiteral("glm-50")));
}

// Covers which stored keys are required, which may be missing and which are not kept at all.
TEST(ReasoningCapabilities, StoredPreferencesRoundTrip)
{
    const auto decoded = ReasoningPreferences::fromJson(QJsonObject{{"effort", "high"}, {"fastMode", true}});
    EXPECT_EQ(decoded.effort, E::high);
    // A missing key stays distinct from false, and the next check makes sure encoding leaves it
    // out again instead of inventing a value.
    EXPECT_FALSE(decoded.selectedAutomatically.has_value());
    EXPECT_FALSE(decoded.toJson().contains("selectedAutomatically"));
    // The initialisers are effort, fastMode, selectedAutomatically and suppressAutomaticThinking,
    // in that order; the tables below use the same positions.
    ReasoningPreferences suppressed{E::low, false, true, true};
    // Suppression is not restored from stored JSON: it goes in as true and comes back false.
    EXPECT_FALSE(ReasoningPreferences::fromJson(suppressed.toJson()).suppressAutomaticThinking);
    EXPECT_THROW(ReasoningPreferences::fromJson(QJsonObject{{"effort", "extreme"}, {"fastMode", false}}), JsonDecodeError);
    // Unlike selectedAutomatically, fastMode is required, so leaving it out is a decode error and
    // not a silent false.
    EXPECT_THROW(ReasoningPreferences::fromJson(QJsonObject{{"effort", "low"}}), JsonDecodeError);
}

struct AutoRow {
    const char* name;
    QString baseURL;
    QString model;
    // The user's saved level; anything but automatic must survive the selection untouched.
    E stored;
    // The level proposed for this request, which the model may refuse.
    E picked;
    ReasoningPreferences expected;
};

// Three outcomes are possible. An accepted pick replaces automatic and sets selectedAutomatically,
// as with gpt-5 and high. A pick that cannot be used, such as maximum for gpt-5, returns the
// stored preferences unchanged with the flag still unset. Low for V4 on a gateway is the third:
// the effort stays automatic but the flag is set.
TEST(ReasoningCapabilities, AutomaticSelection)
{
    const ReasoningPreferences keptAutomatic{E::automatic, true, true, false};
    const AutoRow rows[] = {
        {"gateway v4 low keeps automatic", gateway, QStringLiteral("deepseek-v4"), E::automatic, E::low, keptAutomatic},
        {"siliconflow v4 high chosen", siliconFlow, QStringLiteral("deepseek-ai/DeepSeek-V4"), E::automatic, E::high,
         {E::high, true, true, false}},
        {"siliconflow r1 high unchanged", siliconFlow, QStringLiteral("deepseek-ai/DeepSeek-R1"), E::automatic, E::high,
         {E::automatic, true, std::nullopt, false}},
        {"gpt-5 maximum refused, unchanged", openAI, QStringLiteral("gpt-5"), E::automatic, E::maximum,
         {E::automatic, true, std::nullopt, false}},
        {"gpt-5 high chosen", openAI, QStringLiteral("gpt-5"), E::automatic, E::high, {E::high, true, true, false}},
        {"o1 unchanged", openAI, QStringLiteral("o1"), E::automatic, E::high, {E::automatic, true, std::nullopt, false}},
        {"chat gateway model unchanged", gateway, QStringLiteral("llama-3"), E::automatic, E::high, {E::automatic, true, std::nullopt, false}},
        {"stored level never replaced", openAI, QStringLiteral("gpt-5"), E::medium, E::high, {E::medium, true, std::nullopt, false}},
        {"claude engine chosen", QStringLiteral("tamsel-cli://claude"), QStringLiteral("opus"), E::automatic, E::high,
         {E::high, true, true, false}},
    };
    for (const auto& row : rows) {
        // Fast mode starts on and the flag starts unset, so the expected values also show that
        // fast mode is carried through and whether a selection was recorded.
        const ReasoningPreferences stored{row.stored, true, std::nullopt, false};
        EXPECT_EQ(choice(row.baseURL, row.model).automaticPreferences(stored, row.picked), row.expected) << row.name;
    }
}

// Starting from high effort with fast mode on, checks what the preferences become once the
// thinking limit is reached. Fast mode survives in each case; only the effort and the two
// automatic fields move.
TEST(ReasoningCapabilities, PreferencesAfterThinkingLimit)
{
    const ReasoningPreferences fast{E::high, true, std::nullopt, false};
    // Thinking can be switched off for this model, so the result is automatic with suppression on,
    // not a lower level.
    EXPECT_EQ(choice(siliconFlow, QStringLiteral("Qwen/Qwen3-32B")).preferencesAfterThinkingLimit(fast),
              (ReasoningPreferences{E::automatic, true, true, true}));
    // There is no suppression here, so the effort drops to low and is marked as automatically
    // selected.
    EXPECT_EQ(choice(openAI, QStringLiteral("gpt-5")).preferencesAfterThinkingLimit(fast), (ReasoningPreferences{E::low, true, true, false}));
    // This model accepts no level at all, low included, so the effort returns to automatic and the
    // flag stays unset.
    EXPECT_EQ(choice(openAI, QStringLiteral("gpt-4o")).preferencesAfterThinkingLimit(fast),
              (ReasoningPreferences{E::automatic, true, std::nullopt, false}));
    // The table above shows a gateway accepting low for an arbitrary id, yet a plain chat model
    // still goes back to automatic. The qwq model below is recognised through its prefix and
    // ":free" suffix, and gets low.
    EXPECT_EQ(choice(gateway, QStringLiteral("meta/llama-3:free")).preferencesAfterThinkingLimit(fast),
              (ReasoningPreferences{E::automatic, true, std::nullopt, false}));
    EXPECT_EQ(choice(gateway, QStringLiteral("qwen/qwq-32b:free")).preferencesAfterThinkingLimit(fast),
              (ReasoningPreferences{E::low, true, true, false}));
}

// Exactly one of fields and error is set in a row, and that decides which half of the loop checks
// it.
struct FieldsRow {
    const char* name;
    QString baseURL;
    QString model;
    ReasoningPreferences preferences;
    const char* fields;  // JSON, or nullptr when it throws
    const char* error;
};

// One level is written differently per target. Maximum becomes "max" for gpt-5.6, gpt-6 and V4 on
// a gateway, but "xhigh" for gpt-5.2 and other gateway models. On siliconflow, medium for V4 is
// sent as "high", and high for Qwen3 becomes a thinking budget of 8192. An unsupported setting
// throws instead of being dropped, even if the other half of the request is fine: low with fast on
// gpt-4o fails although fast alone works there. Suppression that does not apply is simply ignored
// and yields an empty object.
TEST(ReasoningRequestFields, ByProvider)
{
    const FieldsRow rows[] = {
        {"automatic is empty", gateway, QStringLiteral("x"), {}, "{}", nullptr},
        {"fast on official", openAI, QStringLiteral("gpt-4o"), {E::automatic, true}, R"({"service_tier":"priority"})", nullptr},
        {"fast on deepseek", deepSeek, QStringLiteral("deepseek-chat"), {E::automatic, true}, nullptr, "DeepSeek 官方接口未提供优先处理。"},
        {"fast on engine", QStringLiteral("tamsel-cli://codex"), QStringLiteral("gpt-5"), {E::high, true}, nullptr, "本机引擎不发送 API 优先处理参数。"},
        {"high on deepseek", deepSeek, QStringLiteral("deepseek-chat"), {E::high}, R"({"reasoning_effort":"high","thinking":{"type":"enabled"}})", nullptr},
        {"maximum on deepseek", deepSeek, QStringLiteral("deepseek-chat"), {E::maximum}, R"({"reasoning_effort":"max","thinking":{"type":"enabled"}})", nullptr},
        {"maximum gpt-5.6", openAI, QStringLiteral("gpt-5.6"), {E::maximum}, R"({"reasoning_effort":"max"})", nullptr},
        {"maximum gpt-6", openAI, QStringLiteral("gpt-6-mini"), {E::maximum}, R"({"reasoning_effort":"max"})", nullptr},
        {"maximum gpt-5.2", openAI, QStringLiteral("gpt-5.2"), {E::maximum}, R"({"reasoning_effort":"xhigh"})", nullptr},
        {"maximum o3 refused", openAI, QStringLiteral("o3"), {E::maximum}, nullptr, "当前模型不支持「最高」思考强度，请选择其他档位。"},
        {"low gpt-4o refused even with fast", openAI, QStringLiteral("gpt-4o"), {E::low, true}, nullptr, "当前模型不支持「低」思考强度，请选择其他档位。"},
        {"maximum gateway v4", gateway, QStringLiteral("deepseek-v4-pro"), {E::maximum}, R"({"reasoning_effort":"max"})", nullptr},
        {"maximum gateway other", gateway, QStringLiteral("claude-opus-4"), {E::maximum}, R"({"reasoning_effort":"xhigh"})", nullptr},
        {"medium siliconflow v4", siliconFlow, QStringLiteral("deepseek-ai/DeepSeek-V4"), {E::medium},
         R"({"enable_thinking":true,"reasoning_effort":"high"})", nullptr},
        {"low siliconflow v4", siliconFlow, QStringLiteral("deepseek-ai/DeepSeek-V4"), {E::low}, nullptr, "当前模型不支持「低」思考强度，请选择其他档位。"},
        {"siliconflow budget", siliconFlow, QStringLiteral("Qwen/Qwen3-32B"), {E::high}, R"({"enable_thinking":true,"thinking_budget":8192})", nullptr},
        {"suppression on siliconflow qwen3", siliconFlow, QStringLiteral("Qwen/Qwen3-32B"), {E::automatic, false, true, true},
         R"({"enable_thinking":false})", nullptr},
        {"suppression on gateway v4", gateway, QStringLiteral("deepseek-v4"), {E::automatic, false, true, true}, R"({"enable_thinking":false})", nullptr},
        {"suppression on openai ignored", openAI, QStringLiteral("gpt-5"), {E::automatic, false, true, true}, "{}", nullptr},
        {"suppression on deepseek ignored", deepSeek, QStringLiteral("deepseek-v4"), {E::automatic, false, true, true}, "{}", nullptr},
        {"suppression on engine ignored", QStringLiteral("tamsel-cli://codex"), QStringLiteral("deepseek-v4"), {E::automatic, false, true, true}, "{}", nullptr},
    };
    for (const auto& row : rows) {
        const ModelChoice c = choice(row.baseURL, row.model);
        if (row.fields) {
            // Comparing parsed objects makes key order in the literal irrelevant. Malformed JSON
            // in a row would parse to an empty object, so it could pass for an expected "{}".
            const QJsonObject expected = QJsonDocument::fromJson(row.fields).object();
            EXPECT_EQ(c.requestFields(row.preferences), expected) << row.name;
        } else {
            try {
                // The result is dropped because only the exception matters here.
                c.requestFields(row.preferences);
                // Without this, a call that returns normally would let the row pass. It records
                // the failure without leaving the loop, so later rows still run.
                ADD_FAILURE() << row.name << ": no error";
            } catch (const WorkspaceError& error) {
                // The message is checked as well as the type, because unsupported levels and
                // unavailable fast mode both arrive as WorkspaceError.
                EXPECT_EQ(error.message(), QString::fromUtf8(row.error)) << row.name;
            }
        }
    }
}

}  // namespace
