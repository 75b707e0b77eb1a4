/*
 * Holds the fixed table of provider presets and looks names up in it. The credential drawer makes
 * its chips by position and later applies a preset by the same index, so the order must stay the
 * same for the whole run.
 */
#include "ui/settings/ConnectionPresets.h"

namespace connectionpresets {

const QList<ConnectionPreset>& displayPresets()
{
    using P = ConnectionProtocol;
    // Built on the first call and kept until the program ends, so callers may hold references to
    // its entries. The last column goes into the draft's protocol override, where nullopt stands
    // for automatic choice. The URL is also compared as plain text to mark the chip in use, so a
    // different spelling of the same address leaves the chip unmarked.
    static const QList<ConnectionPreset> presets = {
        {QStringLiteral("OpenAI"), QStringLiteral("https://api.openai.com/v1"), QStringLiteral("OpenAI 官方 API"), P::responses},
        {QStringLiteral("Claude"), QStringLiteral("https://api.anthropic.com/v1"), QStringLiteral("Anthropic 官方兼容接口"), P::chatCompletions},
        {QStringLiteral("Gemini"), QStringLiteral("https://generativelanguage.googleapis.com/v1beta/openai"), QStringLiteral("Google AI Studio 密钥"), P::chatCompletions},
        {QStringLiteral("Grok"), QStringLiteral("https://api.x.ai/v1"), QStringLiteral("xAI 官方 API"), P::responses},
        {QStringLiteral("Muse"), QStringLiteral("https://api.llama.com/v1"), QStringLiteral("Meta Muse 官方兼容接口"), std::nullopt},
        {QStringLiteral("DeepSeek"), QStringLiteral("https://api.deepseek.com/v1"), QStringLiteral("DeepSeek 官方接口"), std::nullopt},
        {QStringLiteral("Kimi"), QStringLiteral("https://api.moonshot.cn/v1"), QStringLiteral("月之暗面官方接口"), std::nullopt},
        {QStringLiteral("智谱 GLM"), QStringLiteral("https://open.bigmodel.cn/api/paas/v4"), QStringLiteral("智谱开放平台"), std::nullopt},
        {QStringLiteral("通义千问"), QStringLiteral("https://dashscope.aliyuncs.com/compatible-mode/v1"), QStringLiteral("阿里云百炼兼容接口"), std::nullopt},
        {QStringLiteral("豆包"), QStringLiteral("https://ark.cn-beijing.volces.com/api/v3"), QStringLiteral("火山方舟推理接口"), std::nullopt},
        {QStringLiteral("MiniMax"), QStringLiteral("https://api.minimax.chat/v1"), QStringLiteral("MiniMax 官方接口"), std::nullopt},
        {QStringLiteral("OpenRouter"), QStringLiteral("https://openrouter.ai/api/v1"), QStringLiteral("OpenRouter 模型网关"), std::nullopt},
        {QStringLiteral("硅基流动"), QStringLiteral("https://api.siliconflow.cn/v1"), QStringLiteral("通过硅基流动接入模型"), std::nullopt},
        {QStringLiteral("Ollama"), QStringLiteral("http://127.0.0.1:11434/v1"), QStringLiteral("这台电脑上的 Ollama 服务"), std::nullopt},
    };
    return presets;
}

// The match is exact and case-sensitive: "OpenAI" is found, "openai" is not. The drawer relies on
// this to replace a name that came from a preset but keep one the user wrote.
bool isPresetName(const QString& name)
{
    for (const ConnectionPreset& preset : displayPresets())
        if (preset.name == name)
            return true;
    return false;
}

}  // namespace connectionpresets
