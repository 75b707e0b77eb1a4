/*
 * Matches the command line against the MCP check, which must stand alone, then against the two
 * smoke flags in first place; other input keeps the default window mode.
 */
#include "app/LaunchMode.h"

LaunchMode LaunchMode::parse(const QStringList& arguments, const std::optional<QString>& fuzzyPromptVariable)
{
    LaunchMode mode;
    if (arguments.size() == 1 && arguments.at(0) == QStringLiteral("--check-mcp")) {
        mode.kind = Kind::checkMcp;
        return mode;
    }
    if (arguments.isEmpty())
        return mode;
    const QString& flag = arguments.at(0);
    const bool fuzzy = flag == QStringLiteral("--smoke-fuzzy");
    if (!fuzzy && flag != QStringLiteral("--smoke-studio"))
        return mode;
    const qsizetype count = arguments.size() + 1;  // with the program path
    // The studio run takes exactly a folder, count 3; the fuzzy run may add a prompt, count 4.
    const bool shapeOk = count == 3 || (fuzzy && count == 4);
    if (!shapeOk || arguments.at(1).isEmpty()) {
        mode.kind = Kind::usageError;
        mode.usage = fuzzy ? fuzzyUsage : studioUsage;
        return mode;
    }
    mode.kind = fuzzy ? Kind::smokeFuzzy : Kind::smokeStudio;
    mode.outputFolder = arguments.at(1);
    // The argument beats the variable. A variable set to empty text still wins over the built-in
    // prompt.
    if (fuzzy) {
        if (arguments.size() == 3)
            mode.prompt = arguments.at(2);
        else if (fuzzyPromptVariable)
            mode.prompt = *fuzzyPromptVariable;
        else
            mode.prompt = builtInFuzzyPrompt;
    }
    return mode;
}
