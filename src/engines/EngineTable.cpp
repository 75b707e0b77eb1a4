/*
 * Maps each engine to its fixed properties through pure functions without shared state. The
 * search, install, login and turn code ask here instead of branching on the engine themselves.
 */
#include "engines/EngineTable.h"

namespace enginetable {

using E = OfficialCLIEngine;

QString displayName(OfficialCLIEngine engine)
{
    switch (engine) {
    case E::codex: return QStringLiteral("OpenAI Codex");
    case E::claude: return QStringLiteral("Claude Code");
    case E::antigravity: return QStringLiteral("Antigravity 反重力");
    case E::gemini: return QStringLiteral("Gemini CLI");
    case E::grok: return QStringLiteral("Grok CLI");
    case E::muse: return QStringLiteral("Muse Code");
    case E::qwen: return QStringLiteral("Qwen Code");
    case E::kimi: return QStringLiteral("Kimi Code");
    }
    return {};
}

QString binaryName(OfficialCLIEngine engine)
{
    // EngineLocations::binary() looks for exactly this file name in the search folders.
    return engine == E::antigravity ? QStringLiteral("agy") : officialengine::rawName(engine);
}

QUrl origin(OfficialCLIEngine engine)
{
    // Sources::standard() also builds its install script addresses on these hosts, so changing one
    // moves the download as well as the proxy target.
    switch (engine) {
    case E::codex: return QUrl(QStringLiteral("https://chatgpt.com"));
    case E::claude: return QUrl(QStringLiteral("https://claude.ai"));
    case E::antigravity: return QUrl(QStringLiteral("https://antigravity.google"));
    case E::gemini: return QUrl(QStringLiteral("https://gemini.google.com"));
    case E::grok: return QUrl(QStringLiteral("https://x.ai"));
    case E::muse: return QUrl(QStringLiteral("https://developers.meta.com"));
    case E::qwen: return QUrl(QStringLiteral("https://chat.qwen.ai"));
    case E::kimi: return QUrl(QStringLiteral("https://www.kimi.com"));
    }
    return {};
}

bool prefersProxy(OfficialCLIEngine engine)
{
    return engine == E::antigravity || engine == E::gemini;
}

bool speaksRPC(OfficialCLIEngine engine)
{
    // Engine turns depend on this: true keeps a two-way exchange open with the child, false makes
    // the prompt its whole input. An engine not named here counts as RPC.
    return !(engine == E::claude || engine == E::gemini || engine == E::qwen);
}

}  // namespace enginetable
