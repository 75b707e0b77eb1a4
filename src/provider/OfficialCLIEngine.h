#pragma once

#include <QList>
#include <QString>
#include <optional>

// The official coding command-line engines a connection can stand for.
enum class OfficialCLIEngine { codex, claude, antigravity, gemini, grok, muse, qwen, kimi };

namespace officialengine {
QString rawName(OfficialCLIEngine engine);
QList<OfficialCLIEngine> allCases();
// "tamsel-cli://" followed by the raw name.
QString address(OfficialCLIEngine engine);
// The engine of a base-URL text: trimmed and lower-cased, "tamsel-cli://" and
// exactly one engine's raw name; nullopt for anything else.
std::optional<OfficialCLIEngine> fromAddress(const QString& baseURL);
}  // namespace officialengine
