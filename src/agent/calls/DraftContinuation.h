#pragma once

#include "trace/InterruptedFileDraft.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <variant>

// continue_file_draft: the model sends the rest of a file whose arguments
// broke off, piece by piece; the last piece turns the call into a save_text
// of the whole text. Pure; the phase keeps the draft and saves it.
namespace draftcontinuation {

inline const QString toolName = QStringLiteral("continue_file_draft");
inline const QString kept = QStringLiteral("这段已暂存，文件尚未写入。请从本段末尾继续。");
inline const QString refused = QStringLiteral("这段代码未追加。请核对当前草稿文件名和内容，或使用原文件工具提交完整实现。");

struct Refused {};
// An unfinished piece was appended: draft is the grown draft.
struct Kept {
    InterruptedFileDraft draft;
};
// The last piece: save_text of arguments {"filename", "content"}.
struct Save {
    QJsonObject arguments;
};
using Verdict = std::variant<Refused, Kept, Save>;

Verdict handle(const std::optional<InterruptedFileDraft>& draft, const QJsonObject& arguments);

// Whether a returned file tool call wrote the draft's file: its "path", else
// its "filename", equals the draft's file path (both absent counts as equal).
bool writesDraftFile(const InterruptedFileDraft& draft, const QString& name, const QJsonObject& arguments);

}  // namespace draftcontinuation
