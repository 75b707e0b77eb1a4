/*
 * Turns an engine, a model id and an effort level into the arguments for that engine's program.
 * arguments checks the id with validModel before anything else, then picks the list for the
 * engine. The model appears only in the claude, gemini, grok and qwen lists, and the effort only
 * in claude's. The gemini case also writes a policy file into the given folder, so calling it has
 * an effect on disk.
 */
#include "engines/EngineCommandLine.h"

#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "base/IcuRegex.h"

namespace enginecommand {

namespace {

const QString kStdinPrompt = QStringLiteral("Respond to the Tamsel transcript provided via stdin.");

// A folder given as "/t" or "/t/" leads to the same "/t/name", without a doubled slash.
QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

}  // namespace

// A single TOML rule whose wildcard tool name goes with the decision "deny". The gemini case of
// arguments writes these bytes as they are.
QByteArray policyFileContent()
{
    return QByteArrayLiteral("[[rule]]\ntoolName = \"*\"\ndecision = \"deny\"\npriority = 999\n");
}

QString effortWord(ReasoningEffort effort)
{
    switch (effort) {
    case ReasoningEffort::automatic: return QStringLiteral("automatic");
    case ReasoningEffort::low: return QStringLiteral("low");
    case ReasoningEffort::medium: return QStringLiteral("medium");
    case ReasoningEffort::high: return QStringLiteral("high");
    case ReasoningEffort::maximum: return QStringLiteral("xhigh");
    }
    return QStringLiteral("automatic");
}

bool validModel(const QString& model)
{
    // The first character must be a letter or digit, so an id can't begin with a dash and be taken
    // for an option. \A and \z tie the match to the whole text, which also refuses a trailing line
    // feed. The length runs from 1 to 181 characters, so an empty id fails.
    static const IcuRegex pattern(QStringLiteral("\\A[a-zA-Z0-9][a-zA-Z0-9._:/-]{0,180}\\z"));
    return pattern.contains(model);
}

QStringList arguments(OfficialCLIEngine engine, const QString& model, ReasoningEffort effort, const QString& directory)
{
    if (!validModel(model))
        throw WorkspaceError(QStringLiteral("本机引擎的模型 ID 无效。"));
    switch (engine) {
    case OfficialCLIEngine::codex:
        // Each -c applies to the one setting right after it, so the pairs must stay together.
        // Model and effort are absent here although the model has already been checked; the
        // protocol methods that start a codex thread take them as parameters.
        return {QStringLiteral("app-server"), QStringLiteral("-c"), QStringLiteral("mcp_servers={}"), QStringLiteral("-c"),
                QStringLiteral("plugins={}"), QStringLiteral("-c"), QStringLiteral("approval_policy=\"never\""), QStringLiteral("-c"),
                QStringLiteral("web_search=\"disabled\""), QStringLiteral("-c"), QStringLiteral("features.shell_tool=false"),
                QStringLiteral("-c"), QStringLiteral("model_reasoning_summary=\"auto\"")};
    case OfficialCLIEngine::claude: {
        QStringList list{QStringLiteral("-p"), QStringLiteral("--model"), model, QStringLiteral("--output-format"),
                         QStringLiteral("stream-json"), QStringLiteral("--verbose"), QStringLiteral("--include-partial-messages"),
                         QStringLiteral("--no-session-persistence"), QStringLiteral("--disable-slash-commands"),
                         QStringLiteral("--strict-mcp-config"), QStringLiteral("--permission-mode"), QStringLiteral("dontAsk"),
                         QStringLiteral("--settings"), QStringLiteral("{\"disableAllHooks\":true}"), QStringLiteral("--tools"), QString()};
        // Automatic adds no option and leaves the level to the program; maximum, for example, adds
        // "--effort xhigh".
        if (effort != ReasoningEffort::automatic)
            list << QStringLiteral("--effort") << effortWord(effort);
        return list;
    }
    case OfficialCLIEngine::antigravity: return {QStringLiteral("acp"), QStringLiteral("--sandbox")};
    case OfficialCLIEngine::gemini: {
        const QString policy = joined(directory, QString::fromLatin1(kPolicyFileName));
        // The arguments name this file, so it must be in place before the program starts. A failed
        // write throws, and no argument list is returned without its policy. Mode 0600 limits the
        // file to its owner.
        atomicfile::write(policy, policyFileContent(), {.mode = 0600, .syncFolder = false});
        return {QStringLiteral("-m"), model, QStringLiteral("--approval-mode"), QStringLiteral("plan"), QStringLiteral("--admin-policy"),
                policy, QStringLiteral("--extensions"), QStringLiteral("none"), QStringLiteral("--output-format"),
                QStringLiteral("stream-json"), QStringLiteral("-p"), kStdinPrompt};
    }
    case OfficialCLIEngine::grok: return {QStringLiteral("-m"), model, QStringLiteral("agent"), QStringLiteral("stdio")};
    case OfficialCLIEngine::muse: return {QStringLiteral("serve")};
    case OfficialCLIEngine::qwen:
        return {QStringLiteral("-m"), model, QStringLiteral("--approval-mode"), QStringLiteral("plan"), QStringLiteral("--output-format"),
                QStringLiteral("stream-json"), QStringLiteral("-p"), kStdinPrompt};
    case OfficialCLIEngine::kimi: return {QStringLiteral("acp")};
    }
    return {};
}

}  // namespace enginecommand
