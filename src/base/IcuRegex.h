#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

// An ICU regular expression, compiled once and searched on UTF-16 text without
// copying it. Offsets are UTF-16 indexes into the searched text. Safe to share
// between threads (each search makes its own matcher).
class IcuRegex {
public:
    enum Option {
        NoOption = 0,
        CaseInsensitive = 1 << 0,
        MultiLine = 1 << 1,          // ^ and $ at line breaks
        DotMatchesLineBreaks = 1 << 2,
        Comments = 1 << 3,
    };

    struct Match {
        qsizetype start = 0;
        qsizetype end = 0;
        // Capture groups 1..n as (start, end); (-1, -1) when a group took no part.
        QList<std::pair<qsizetype, qsizetype>> groups;

        qsizetype length() const { return end - start; }
        QString captured(QStringView text, int group = 0) const;
    };

    // Throws std::invalid_argument with ICU's reason when the pattern is invalid.
    explicit IcuRegex(const QString& pattern, int options = NoOption);
    ~IcuRegex();
    IcuRegex(IcuRegex&&) noexcept;
    IcuRegex& operator=(IcuRegex&&) noexcept;

    // nullopt for a pattern that did not compile.
    static std::optional<IcuRegex> tryCompile(const QString& pattern, int options = NoOption);
    // The same compiled once per process and kept (for the fixed patterns of
    // the code, not for outside input); nullptr for a pattern that did not compile.
    static const IcuRegex* cached(const QString& pattern, int options = NoOption);

    const QString& pattern() const { return m_pattern; }

    bool contains(QStringView text) const;
    std::optional<Match> firstMatch(QStringView text, qsizetype from = 0) const;
    // The match that starts at the text's start, as firstMatch gives it when
    // its match starts there; tried at that one place only.
    std::optional<Match> matchAtStart(QStringView text) const;
    QList<Match> allMatches(QStringView text) const;
    // Replaces every match; the replacement uses ICU's $1 / \$ syntax.
    QString replaceAll(QStringView text, const QString& replacement) const;
    // Splits around matches, keeping empty pieces.
    QList<QString> split(QStringView text) const;

private:
    IcuRegex() = default;
    QString m_pattern;
    std::unique_ptr<icu::RegexPattern> m_compiled;
};
