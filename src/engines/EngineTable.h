#pragma once

#include "provider/OfficialCLIEngine.h"

#include <QString>
#include <QUrl>

// The per-engine constants of the official coding engines.
namespace enginetable {

// The name shown to the user.
QString displayName(OfficialCLIEngine engine);
// The file name of the engine's program: "agy" for antigravity, else the raw name.
QString binaryName(OfficialCLIEngine engine);
// The vendor's web site: only the target of the proxy reachability probe.
QUrl origin(OfficialCLIEngine engine);
// Whether the proxy probe prefers the system proxy when it answers.
bool prefersProxy(OfficialCLIEngine engine);
// codex, antigravity, grok, kimi and muse talk JSON-RPC; claude, gemini and qwen stream JSON events.
bool speaksRPC(OfficialCLIEngine engine);

}  // namespace enginetable
