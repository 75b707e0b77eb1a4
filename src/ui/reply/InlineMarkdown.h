#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// Inline markdown of one block, keeping white space as written: runs marked
// emphasised, strongly emphasised, code or struck through, and links.
namespace InlineMarkdown {

enum Intent { emphasized = 1, strong = 2, code = 4, strikethrough = 32 };

struct Run {
    QString text;
    int intent = 0;
    std::optional<QString> link;
    bool operator==(const Run&) const = default;
};

QList<Run> parse(QStringView text);
bool hasLink(const QList<Run>& runs);
QString plainText(const QList<Run>& runs);
// Characters looked at to pair brackets and find the parentheses after
// them, and characters parsed, over all parses of the process.
qsizetype bracketSteps();
qsizetype parsedLength();

}  // namespace InlineMarkdown
