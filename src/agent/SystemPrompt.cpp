/*
 * Puts together the system prompts from fixed texts and the facts of a turn. variants() extends
 * the direct prompt for artifact and lookup rounds, while base() builds the long prompt with
 * access mode, working folder and source folders. agent() then wraps that base with a snapshot,
 * which can change without the base being rebuilt.
 */
#include "agent/SystemPrompt.h"

#include "agent/AgentTexts.h"

#include <QDir>

namespace systemprompt {

TurnPrompts variants(const QString& direct)
{
    TurnPrompts prompts;
    prompts.direct = direct;
    // Both artifact prompts share the sizing text and differ only in how the work is to be handed
    // over.
    prompts.artifactTools = direct + u'\n' + agenttext::artifactSizing + agenttext::artifactTools;
    prompts.artifactFence = direct + u'\n' + agenttext::artifactSizing + agenttext::artifactFence;
    prompts.lookup = direct + u'\n' + agenttext::liveLookup + agenttext::weather;
    return prompts;
}

QString base(const BaseInputs& inputs)
{
    QString text = inputs.direct + u'\n' + agenttext::liveLookup + agenttext::execution;
    switch (inputs.mode) {
    case Access::ask:
        text += agenttext::askAccess;
        break;
    case Access::scoped:
        text += agenttext::scopedAccess;
        break;
    case Access::full:
        text += agenttext::fullAccess;
        break;
    }
    text += QStringLiteral(" 工作目录：");
    if (inputs.directory)
        text += *inputs.directory;
    else
        text += QStringLiteral("尚未绑定（可使用 bind_project_directory 绑定或在工具中传 path / cwd）");
    text += agenttext::toolConduct;
    // The list appears from two folders up; a single one adds nothing.
    if (inputs.sourceFolders.size() >= 2) {
        QStringList lines;
        for (const QString& folder : inputs.sourceFolders)
            lines.append(quoted(folder));
        text += agenttext::sourceFolders + lines.join(u'\n');
    }
    if (inputs.chromeConfigured)
        text += agenttext::chromeConfigured;
    if (inputs.chromePanel)
        text += agenttext::chromePanel;
    return text;
}

QString agent(const QString& base, const std::optional<QString>& snapshot)
{
    QStringList parts{base};
    // A missing snapshot adds no part, so no empty paragraph is left between the others.
    if (snapshot)
        parts.append(*snapshot);
    parts.append(agenttext::fuzzyRequests);
    return parts.join(QStringLiteral("\n\n"));
}

// Escaping keeps a path on one line, so a line break in a folder name cannot split its entry in
// the list.
QString quoted(const QString& path)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : path) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case 0:
            out += QStringLiteral("\\0");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                out += c;
        }
    }
    return out + u'"';
}

QStringList uniqueFolders(const std::optional<QString>& directory, const QStringList& projectDirectories)
{
    QStringList all;
    if (directory)
        all.append(*directory);
    all += projectDirectories;
    QStringList unique;
    QStringList seen;
    // Folders are compared in cleaned form but returned as given: of "/work/app/" and
    // "/work/./app" only the first stays. The bound directory leads, so its spelling wins.
    // cleanPath works on the text alone and does not resolve symbolic links.
    for (const QString& folder : all) {
        const QString clean = QDir::cleanPath(folder);
        if (seen.contains(clean))
            continue;
        seen.append(clean);
        unique.append(folder);
    }
    return unique;
}

}  // namespace systemprompt
