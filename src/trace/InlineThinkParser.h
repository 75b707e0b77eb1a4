#pragma once

#include <QString>
#include <optional>

// Splits reasoning that a model writes inline, in think, thought or thinking
// tags at the start of its answer, from the answer itself.
namespace InlineThinkParser {

struct Result {
    std::optional<QString> thought;  // the blocks' texts joined by an empty line
    QString answer;
    bool inUnclosedThink = false;
    bool operator==(const Result&) const = default;
};

// Splits a complete text. Tags count only at the start of the answer (after
// white space and earlier blocks).
Result split(const QString& text);

// Splits a text that is still streaming: like split, except that a tag cut
// off at the end of the text (an opening tag still arriving, or a closing
// tag still arriving inside a block) is held back instead of being shown as
// answer or thought, so that a chunk boundary inside a tag never flashes it.
Result splitStreaming(const QString& text);

}  // namespace InlineThinkParser
