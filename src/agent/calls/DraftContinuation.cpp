/*
 * Decides what one continuation piece does without touching the draft passed in: refuse it, return
 * a grown copy, or produce save arguments. The caller must store the copy from Kept, or the next
 * piece would be appended to the old text.
 */
#include "agent/calls/DraftContinuation.h"

namespace draftcontinuation {

Verdict handle(const std::optional<InterruptedFileDraft>& draft, const QJsonObject& arguments)
{
    if (!draft)
        return Refused{};
    const QJsonValue content = arguments.value(QStringLiteral("content"));
    const QJsonValue filename = arguments.value(QStringLiteral("filename"));
    if (!content.isString() || !filename.isString())
        return Refused{};
    if (filename.toString() != draft->preview.fileName)
        return Refused{};
    const QJsonValue finished = arguments.value(QStringLiteral("finished"));
    if (!finished.isBool())
        return Refused{};
    // An empty piece is accepted only with finished true, which lets the model close a draft whose
    // text is already complete.
    if (!finished.toBool() && content.toString().isEmpty())
        return Refused{};
    const std::optional<InterruptedFileDraft> grown = draft->appending(content.toString(), false);
    if (!grown)
        return Refused{};
    if (!finished.toBool())
        return Kept{*grown};
    // With a draft of "ab" and a last piece "cd", the saved content is "abcd", not just the piece.
    return Save{QJsonObject{{QStringLiteral("filename"), draft->preview.fileName},
                            {QStringLiteral("content"), grown->prefix()}}};
}

bool writesDraftFile(const InterruptedFileDraft& draft, const QString& name, const QJsonObject& arguments)
{
    if (name != u"save_text" && name != u"write_text_file" && name != u"edit_text_file")
        return false;
    std::optional<QString> written;
    const QJsonValue path = arguments.value(QStringLiteral("path"));
    const QJsonValue filename = arguments.value(QStringLiteral("filename"));
    // A text path wins even when empty; filename counts only if path is missing or not a string.
    if (path.isString())
        written = path.toString();
    else if (filename.isString())
        written = filename.toString();
    return written == draft.preview.filePath;
}

}  // namespace draftcontinuation
