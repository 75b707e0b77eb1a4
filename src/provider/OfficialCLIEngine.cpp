/*
 * Converts between engines and the pseudo base URLs that stand for them. address() and
 * fromAddress() both rely on rawName(), so the two directions stay in step.
 */
#include "provider/OfficialCLIEngine.h"

#include "base/Text.h"

namespace officialengine {

// Names must stay lower case, since fromAddress() compares them with lower-cased text.
QString rawName(OfficialCLIEngine engine)
{
    switch (engine) {
    case OfficialCLIEngine::codex: return QStringLiteral("codex");
    case OfficialCLIEngine::claude: return QStringLiteral("claude");
    case OfficialCLIEngine::antigravity: return QStringLiteral("antigravity");
    case OfficialCLIEngine::gemini: return QStringLiteral("gemini");
    case OfficialCLIEngine::grok: return QStringLiteral("grok");
    case OfficialCLIEngine::muse: return QStringLiteral("muse");
    case OfficialCLIEngine::qwen: return QStringLiteral("qwen");
    case OfficialCLIEngine::kimi: return QStringLiteral("kimi");
    }
    return {};
}

QList<OfficialCLIEngine> allCases()
{
    // fromAddress() searches this list, so an engine left out here would have an address that
    // cannot be read back.
    return {OfficialCLIEngine::codex, OfficialCLIEngine::claude, OfficialCLIEngine::antigravity, OfficialCLIEngine::gemini,
            OfficialCLIEngine::grok, OfficialCLIEngine::muse, OfficialCLIEngine::qwen, OfficialCLIEngine::kimi};
}

QString address(OfficialCLIEngine engine)
{
    return QStringLiteral("tamsel-cli://") + rawName(engine);
}

std::optional<OfficialCLIEngine> fromAddress(const QString& baseURL)
{
    const QString text = text::trimmed(baseURL).toLower();
    const QString prefix = QStringLiteral("tamsel-cli://");
    if (!text.startsWith(prefix))
        return std::nullopt;
    const QString name = text.mid(prefix.size());
    for (OfficialCLIEngine engine : allCases())
        if (rawName(engine) == name)
            return engine;
    return std::nullopt;
}

}  // namespace officialengine
