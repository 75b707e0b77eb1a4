#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// The action title and icon of every tool name, and the short, one-line,
// secret-free target summaries that step rows show.
namespace operationcatalog {

struct Entry {
    QString action;
    QString icon;
    bool operator==(const Entry&) const = default;
};

// Exact, case-sensitive names; unknown names (MCP tools and the like) get
// "调用 " and a readable form of the name, with the icon "puzzlepiece.extension".
Entry catalog(const QString& name, const std::optional<QString>& direction = std::nullopt);

// One line, trimmed, secret-free, at most 36 characters ("…" after 35).
std::optional<QString> cleanShortInput(const std::optional<QString>& value);
// The short form of a command; "curl " and the address summary for curl calls.
std::optional<QString> commandSummary(const QString& command);
// Host and path of an address (first 54 characters), without scheme,
// credentials, port, query or fragment.
std::optional<QString> cleanURLSummary(const QString& text);
// The first line of a result, secret-free, first 46 characters.
std::optional<QString> cleanPreviewSummary(const QString& text);
// The address (or, failing that, the title) named in the first lines of a page tool's result.
std::optional<QString> extractURLSummary(const QString& text);

// Text helpers shared with the operation records.
QStringList splitNewlines(QStringView text);
bool isNewlineCharacter(char32_t c);
QString trimHorizontalWhitespace(QStringView text);

}  // namespace operationcatalog
