#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the command line asks for, decided before any window exists.
struct LaunchMode {
    enum class Kind { window, checkMcp, smokeStudio, smokeFuzzy, usageError };

    Kind kind = Kind::window;
    QString outputFolder;           // the smoke runs
    std::optional<QString> prompt;  // the fuzzy run's prompt
    QString usage;                  // the line printed for a usage error

    static inline const QString builtInFuzzyPrompt =
        QStringLiteral("帮我看看我电脑上装没装 gemini 桌面端和代理客户端，顺便看看当前 Chrome 打开了哪些网页");
    static inline const QString studioUsage = QStringLiteral("用法：Tamsel --smoke-studio <output-dir>");
    static inline const QString fuzzyUsage = QStringLiteral("用法：Tamsel --smoke-fuzzy <output-dir> [prompt]");

    // arguments: everything after the program path. fuzzyPromptVariable: the
    // value of TAMSEL_FUZZY_PROMPT when it is set (an empty value included).
    static LaunchMode parse(const QStringList& arguments, const std::optional<QString>& fuzzyPromptVariable);
};
