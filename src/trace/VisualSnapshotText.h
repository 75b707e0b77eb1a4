#pragma once

#include "trace/OperationVisualSnapshot.h"

#include <QString>
#include <optional>

struct ChatOperation;

// The texts a visual snapshot shows.
namespace visualsnapshot {

// The redacted one-line label of text: its first non-empty line, trimmed,
// cut to limit characters (a URL gives its host); none for structured data
// or anything that may name a secret.
std::optional<QString> label(const std::optional<QString>& text, qsizetype limit);
// The first sentence of a note (reasoning in think tags dropped) as a label
// of at most 60 characters.
std::optional<QString> stageTitle(const std::optional<QString>& note);
// Sets the snapshot's targetLabel from the raw target and its headline from
// the operation's note, the stage note or the operation's titles.
void describe(OperationVisualSnapshot& snapshot, const ChatOperation& operation, const std::optional<QString>& target);
// "正在操作 文本编辑器", "已使用 Chrome", ...
QString status(const OperationVisualSnapshot& snapshot, bool live);

}  // namespace visualsnapshot
