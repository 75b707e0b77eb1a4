/*
 * Decides whether the text of a ".corepack.env" may land by having the user's node parse it. A
 * short script gets the text on standard input and prints the variable names as JSON, which are
 * then matched against kDeciding. Without corepack or node there is no refusal; past that point,
 * an answer that fails or can't be understood gives the unchecked reason.
 */
#include "files/CorepackEnvFiles.h"

#include "files/AskFolder.h"
#include "files/ToolchainFiles.h"
#include "platform/CapturedRun.h"
#include "platform/ChildProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace corepackenvfiles {

namespace {

constexpr int kTimeoutMs = 5000;
constexpr qsizetype kOutputCap = 64 * 1024;

// What decides the code corepack runs.
constexpr const char* kDeciding[] = {"COREPACK_HOME", "COREPACK_NPM_REGISTRY", "COREPACK_INTEGRITY_KEYS",
                                     "COREPACK_ENABLE_UNSAFE_CUSTOM_URLS"};

// The names node's own parser of such files, the one corepack calls, reads from the standard input; null when
// this node has none (corepack then reads no such file).
constexpr auto kNames =
    "const util = require('util');"
    "const names = typeof util.parseEnv === 'function' ? Object.keys(util.parseEnv(require('fs').readFileSync(0, 'utf8'))) : null;"
    "process.stdout.write(JSON.stringify(names));";

}  // namespace

bool named(QByteArrayView name)
{
    return name == ".corepack.env";
}

QString uncheckedReason()
{
    return QStringLiteral("corepack 会读取的设置文件，无法确认它不改变 corepack 运行的程序");
}

std::optional<QString> refusal(const std::optional<QByteArray>& whole)
{
    if (toolchainfiles::userProgram(QStringLiteral("corepack")).isEmpty())
        return std::nullopt;
    const QString node = toolchainfiles::userProgram(QStringLiteral("node"));
    if (node.isEmpty())
        return std::nullopt;
    // Tested after both lookups, so unknown or oversized text is refused only where corepack and
    // node exist. Exactly 65536 bytes still passes.
    if (!whole || whole->size() > kMaxSize)
        return uncheckedReason();
    AskFolder folder;
    if (!folder.isValid())
        return uncheckedReason();
    // NODE_OPTIONS can preload modules or add flags, which could change what the script prints.
    ChildEnvironment environment = currentEnvironment();
    environment.remove(QStringLiteral("NODE_OPTIONS"));
    try {
        const capturedrun::Result answer = capturedrun::run(node, {QStringLiteral("-e"), QString::fromLatin1(kNames)}, kTimeoutMs,
                                                            kOutputCap, *whole, folder.path(), false, environment);
        if (answer.timedOut || answer.overCap || answer.crashed || answer.exitCode != 0)
            return uncheckedReason();
        // Must come before the array test below, which would turn this answer into a refusal.
        if (answer.output == "null")
            return std::nullopt;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(answer.output, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return uncheckedReason();
        const QJsonArray names = document.array();
        QStringList found;
        // Names match exactly, values play no part: ["FOO","COREPACK_HOME"] leaves COREPACK_HOME
        // in found, and an empty file's [] leaves nothing.
        for (const char* deciding : kDeciding) {
            if (names.contains(QJsonValue(QLatin1String(deciding))))
                found.append(QLatin1String(deciding));
        }
        if (found.isEmpty())
            return std::nullopt;
        return QStringLiteral("corepack 运行 yarn、pnpm 等命令时会按此文件的设置取用程序：") + found.join(QStringLiteral("、"));
    } catch (const std::exception&) {
        // A throw counts as no answer, so it refuses too.
        return uncheckedReason();
    }
}

}  // namespace corepackenvfiles
