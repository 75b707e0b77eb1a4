/*
 * Works out a model's vendor by looking for known words in lower-cased text. identify tries its
 * sources from the most specific to the least: model id, alias, command-line engine, then the
 * connection's address and name, and the first hit wins. Gateway words end the search before the
 * connection's texts are matched, since a gateway's address does not tell whose model it serves.
 * Apart from that, rawValue and fromRaw map vendors to their stored strings and back.
 */
#include "provider/ModelVendor.h"

#include "base/IcuRegex.h"
#include "provider/ModelNaming.h"

#include <utility>

namespace modelvendor {
namespace {

using V = ModelVendor;

// The order is part of the result, as match returns the first row with a hit.
// deepseek-r1-distill-llama-70b contains both deepseek and llama and counts as deepSeek; ollama
// stands before meta because the word ollama contains llama. Words must be lower case, since match
// lowers the text before comparing.
const QList<std::pair<ModelVendor, QStringList>>& aliases()
{
    static const QList<std::pair<ModelVendor, QStringList>> table = {
        {V::deepSeek, {QStringLiteral("deepseek")}},
        {V::gemini,
         {QStringLiteral("gemini"), QStringLiteral("gemma"), QStringLiteral("palm"), QStringLiteral("learnlm"),
          QStringLiteral("antigravity"), QStringLiteral("generativelanguage.googleapis.com"), QStringLiteral("google")}},
        {V::claude, {QStringLiteral("claude"), QStringLiteral("anthropic")}},
        {V::qwen,
         {QStringLiteral("qwen"), QStringLiteral("qwq"), QStringLiteral("qvq"), QStringLiteral("tongyi"),
          QStringLiteral("通义"), QStringLiteral("dashscope"), QStringLiteral("bailian"), QStringLiteral("百炼")}},
        {V::grok, {QStringLiteral("grok"), QStringLiteral("x-ai"), QStringLiteral("x.ai"), QStringLiteral("xai")}},
        {V::zhipu,
         {QStringLiteral("glm"), QStringLiteral("zhipu"), QStringLiteral("智谱"), QStringLiteral("zai-org"),
          QStringLiteral("bigmodel")}},
        {V::moonshot, {QStringLiteral("kimi"), QStringLiteral("moonshot"), QStringLiteral("月之暗面")}},
        {V::ollama, {QStringLiteral("ollama"), QStringLiteral("11434")}},
        {V::meta,
         {QStringLiteral("llama"), QStringLiteral("muse"), QStringLiteral("api.llama.com"),
          QStringLiteral("llama.developer.meta.com"), QStringLiteral("meta.ai")}},
        {V::mistral,
         {QStringLiteral("mistral"), QStringLiteral("mixtral"), QStringLiteral("codestral"), QStringLiteral("pixtral"),
          QStringLiteral("ministral")}},
        {V::miniMax, {QStringLiteral("minimax"), QStringLiteral("abab"), QStringLiteral("hailuo")}},
        {V::doubao,
         {QStringLiteral("doubao"), QStringLiteral("豆包"), QStringLiteral("skylark"), QStringLiteral("volcengine.com"),
          QStringLiteral("ark.cn-")}},
        {V::openAI,
         {QStringLiteral("openai"), QStringLiteral("gpt-"), QStringLiteral("gpt4"), QStringLiteral("gpt5"),
          QStringLiteral("gpt6"), QStringLiteral("chatgpt"), QStringLiteral("codex"), QStringLiteral("dall-e"),
          QStringLiteral("whisper")}},
    };
    return table;
}

// Words that make a connection count as generic; lower case for the same reason as the aliases.
const QStringList& gateways()
{
    static const QStringList words = {QStringLiteral("siliconflow"), QStringLiteral("硅基流动"), QStringLiteral("openrouter"),
                                      QStringLiteral("sandbase"), QStringLiteral("tsapi"), QStringLiteral("塔瑟")};
    return words;
}

}  // namespace

QString rawValue(ModelVendor vendor)
{
    switch (vendor) {
    case V::deepSeek: return QStringLiteral("deepseek");
    case V::openAI: return QStringLiteral("openai");
    case V::gemini: return QStringLiteral("gemini");
    case V::claude: return QStringLiteral("claude");
    case V::qwen: return QStringLiteral("qwen");
    case V::grok: return QStringLiteral("grok");
    case V::zhipu: return QStringLiteral("zhipu");
    case V::moonshot: return QStringLiteral("moonshot");
    case V::meta: return QStringLiteral("meta");
    case V::mistral: return QStringLiteral("mistral");
    case V::miniMax: return QStringLiteral("minimax");
    case V::doubao: return QStringLiteral("doubao");
    case V::ollama: return QStringLiteral("ollama");
    case V::generic: return QStringLiteral("generic");
    }
    // Reached only by a value outside the enum. With no default label above, compilers can warn
    // when a new vendor lacks a case.
    return QStringLiteral("generic");
}

// fromRaw searches this list, so a vendor left out here could be written by rawValue but not read
// back.
QList<ModelVendor> allCases()
{
    return {V::deepSeek, V::openAI, V::gemini, V::claude, V::qwen, V::grok, V::zhipu,
            V::moonshot, V::meta, V::mistral, V::miniMax, V::doubao, V::ollama, V::generic};
}

// The comparison is exact and case-sensitive: deepseek is found, DeepSeek gives nullopt.
std::optional<ModelVendor> fromRaw(const QString& raw)
{
    for (ModelVendor vendor : allCases())
        if (rawValue(vendor) == raw)
            return vendor;
    return std::nullopt;
}

std::optional<ModelVendor> match(const QString& text)
{
    // Needs a separator or an end of the text on both sides: o3-mini and my/o1 match, proto3 does
    // not.
    static const IcuRegex oSeries(QStringLiteral("(^|[/:_.\\s-])(o1|o3|o4)([/:_.\\s-]|$)"));
    const QString lower = text.toLower();
    for (const auto& [vendor, words] : aliases())
        for (const QString& word : words)
            if (lower.contains(word))
                return vendor;
    if (oSeries.contains(lower))
        return V::openAI;
    return std::nullopt;
}

ModelVendor identify(const std::optional<ModelChoice>& choice)
{
    if (!choice)
        return V::generic;
    if (auto vendor = match(choice->model))
        return *vendor;
    const QString alias = modelnaming::settings(*choice).alias;
    if (!alias.isEmpty())
        if (auto vendor = match(alias))
            return *vendor;
    // An engine settles the vendor before the gateway words and the connection's texts are looked
    // at; antigravity and gemini both count as gemini.
    if (auto engine = choice->connection.cliEngine()) {
        switch (*engine) {
        case OfficialCLIEngine::codex: return V::openAI;
        case OfficialCLIEngine::claude: return V::claude;
        case OfficialCLIEngine::antigravity: return V::gemini;
        case OfficialCLIEngine::gemini: return V::gemini;
        case OfficialCLIEngine::grok: return V::grok;
        case OfficialCLIEngine::muse: return V::meta;
        case OfficialCLIEngine::qwen: return V::qwen;
        case OfficialCLIEngine::kimi: return V::moonshot;
        }
    }
    const QString url = choice->connection.baseURL.toLower();
    const QString name = choice->connection.name.toLower();
    // The id and alias have already failed to name a vendor here. A connection called OpenRouter
    // DeepSeek therefore gives generic, where matching its name would give deepSeek.
    for (const QString& word : gateways())
        if (url.contains(word) || name.contains(word))
            return V::generic;
    // An address with port 11434 and no earlier alias in it gives ollama, because the table lists
    // that number as a word.
    if (auto vendor = match(url))
        return *vendor;
    if (auto vendor = match(name))
        return *vendor;
    return V::generic;
}

}  // namespace modelvendor
