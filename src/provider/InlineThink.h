#pragma once

#include <QString>
#include <optional>

// Reasoning written inline in <think>, <thought> or <thinking> blocks at the
// start of answer text.
namespace inlinethink {

struct Split {
    std::optional<QString> thought;
    QString answer;
    bool inUnclosedThink = false;
};

Split split(const QString& text);

}  // namespace inlinethink
