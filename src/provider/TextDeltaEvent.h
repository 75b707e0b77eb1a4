#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The most common event of a streamed chat-completions reply, read without
// building a JSON document: an object of the usual chunk fields whose one
// choice (index 0 or none) carries a delta of text and perhaps a role, and
// nothing else. Any other payload, including every one the JSON parser would
// refuse or read differently (duplicate keys, lone surrogates, unknown
// fields), is left to the full parser.
struct TextDeltaEvent {
    std::optional<QString> model;
    std::optional<QString> serviceTier;
    std::optional<QString> finishReason;
    std::optional<QString> content;

    static std::optional<TextDeltaEvent> read(QStringView payload);
};
