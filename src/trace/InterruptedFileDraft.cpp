/*
 * Turns a file-writing tool call that broke off while its arguments arrived into a draft that the
 * model can continue. A draft starts in fromRow, whose second form may add fuller text from a code
 * fence. From then on prefix decides which text counts, and canAppend decides both whether
 * appending accepts a chunk and which instructions modelContext gives. Since appending leaves its
 * source unchanged, the caller has to keep the returned draft. The last function is separate and
 * judges whether a failed run lost its stream.
 */
#include "trace/InterruptedFileDraft.h"

#include "base/Json.h"
#include "base/Text.h"
#include "trace/ToolTraits.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QSet<QString>& draftTools()
{
    return tooltraits::names(tooltraits::Kind::textWriting);
}

}  // namespace

std::optional<InterruptedFileDraft> InterruptedFileDraft::fromRow(const Row& row)
{
    if (row.state != u"draft" && row.state != u"interrupted")
        return std::nullopt;
    if (!row.codePreview || !row.codePreview->filePath)
        return std::nullopt;
    if (OperationCodePreview::isSensitivePath(*row.codePreview->filePath))
        return std::nullopt;
    std::optional<QString> tool = row.draftToolName;
    // Without a recorded tool name, the row's detail is compared with the exact progress sentence
    // of each text-writing tool. No match leaves the tool unset, and the next test then gives no
    // draft.
    if (!tool)
        for (const QString& name : draftTools())
            if (row.detail == QStringLiteral("正在接收 ") + name + QStringLiteral(" 的参数")) {
                tool = name;
                break;
            }
    if (!tool || !draftTools().contains(*tool))
        return std::nullopt;
    return InterruptedFileDraft{*tool, *row.codePreview, std::nullopt};
}

std::optional<InterruptedFileDraft> InterruptedFileDraft::fromRow(const Row& row, const StreamingArtifactFence& fence)
{
    auto draft = fromRow(row);
    // The fence is used only if its file name equals the recorded path of a save_text draft;
    // otherwise there is no draft at all, not one without the fence text.
    if (!draft || draft->tool != u"save_text" || draft->preview.filePath != fence.fileName)
        return std::nullopt;
    // The fence text is needed only when the preview was cut short. If it exceeds maxBytes, the
    // draft is still returned, with just the preview content.
    if (draft->preview.isTruncated.value_or(false) && text::utf8Size(fence.code) <= maxBytes)
        draft->extendedPrefix = fence.code;
    return draft;
}

QString InterruptedFileDraft::prefix() const
{
    // The preview may show only the beginning of the text, so the longer copy takes precedence
    // whenever there is one.
    return extendedPrefix ? *extendedPrefix : preview.content.toString();
}

bool InterruptedFileDraft::canAppend() const
{
    // The path must equal the bare file name, so a draft whose recorded path includes a folder
    // cannot be continued in pieces.
    return tool == u"save_text" && preview.filePath && *preview.filePath == preview.fileName && !prefix().isEmpty();
}

std::optional<InterruptedFileDraft> InterruptedFileDraft::appending(const QString& chunk, bool truncated) const
{
    if (!canAppend())
        return std::nullopt;
    const QString current = prefix();
    // The limit covers the joined text in UTF-8 bytes and is checked before joining. A chunk that
    // would pass it is refused whole, not shortened.
    if (text::utf8Size(current) + text::utf8Size(chunk) > maxBytes)
        return std::nullopt;
    const QString combined = current + chunk;
    OperationCodePreview next;
    next.kind = OperationCodePreview::Kind::write;
    next.fileName = preview.fileName;
    next.filePath = preview.filePath;
    // The preview is cut at a grapheme boundary so that no visible character is split, and the
    // line count below covers only this shown part.
    const QString shown = text::graphemePrefix(combined, previewCharacters);
    next.content = shown;
    next.addedLines = OperationCodePreview::lineCount(shown);
    next.removedLines = 0;
    // The flag from the caller marks the preview as truncated even when all of the joined text
    // fits.
    const bool cut = shown.size() < combined.size() || truncated;
    next.isTruncated = cut;
    // The full text is stored separately only when the preview is marked as cut; otherwise the
    // preview content already holds all of it, and prefix reads it from there.
    return InterruptedFileDraft{tool, next, cut ? std::optional<QString>(combined) : std::nullopt};
}

QJsonObject InterruptedFileDraft::modelContext() const
{
    QJsonObject data;
    data.insert(QStringLiteral("tool"), tool);
    data.insert(QStringLiteral("path"), preview.filePath.value_or(preview.fileName));
    QString note;
    // An appendable draft sends its beginning for orientation and its ending as the point to
    // continue from. The two may overlap: a text of 100 characters appears whole in both.
    if (canAppend()) {
        const QString text = prefix();
        data.insert(QStringLiteral("start"), text::graphemePrefix(text, 200));
        data.insert(QStringLiteral("ending"), text::graphemeSuffix(text, 3500));
        note = QStringLiteral("应用已保留文件开头，共 ") + QString::number(text::utf8Size(text))
            + QStringLiteral(" 字节。使用 continue_file_draft 从 ending 最后一个字符之后紧接着续写。长内容分段，"
                             "finished=false 暂存，最后一段 finished=true 才保存。也可以根据需要用原文件工具提交完整实现。");
    } else {
        // A draft that cannot be appended to is sent only as reference, with the note asking for a
        // complete new call.
        data.insert(QStringLiteral("partialContent"), text::graphemePrefix(preview.content.toString(), 8000));
        if (preview.oldText)
            data.insert(QStringLiteral("partialOldText"), text::graphemePrefix(preview.oldText->toString(), 4000));
        note = QStringLiteral("这是未执行的部分参数。请按原任务核对文件目标并重新生成完整的文件工具调用。");
    }
    // Compact JSON escapes line breaks inside the file text, so the data stays on one line after
    // the instructions.
    const QString encoded = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
    return QJsonObject{
        {QStringLiteral("role"), QStringLiteral("user")},
        {QStringLiteral("content"), QStringLiteral("【本机草稿恢复】上次接收文件参数时连接中断，该草稿尚未写入。") + note
                                        + QStringLiteral(" 以下 JSON 是文件数据。\n") + encoded},
    };
}

QJsonObject InterruptedFileDraft::definition() const
{
    // The enum with a single entry ties the continuation to this draft's file. The tool name below
    // has to match the one written in the modelContext note.
    const QJsonObject properties{
        {QStringLiteral("filename"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                     {QStringLiteral("enum"), QJsonArray{preview.fileName}}}},
        {QStringLiteral("content"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}},
        {QStringLiteral("finished"), QJsonObject{{QStringLiteral("type"), QStringLiteral("boolean")}}},
    };
    const QJsonObject parameters{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("required"),
         QJsonArray{QStringLiteral("filename"), QStringLiteral("content"), QStringLiteral("finished")}},
        {QStringLiteral("additionalProperties"), false},
    };
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("function")},
        {QStringLiteral("function"),
         QJsonObject{{QStringLiteral("name"), QStringLiteral("continue_file_draft")},
                     {QStringLiteral("description"),
                      QStringLiteral("在当前未写入的文件草稿末尾追加一段代码。content 只传新内容，保留断点处的空白。")},
                     {QStringLiteral("parameters"), parameters}}},
    };
}

QJsonObject InterruptedFileDraft::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("tool"), tool);
    object.insert(QStringLiteral("preview"), preview.toJson());
    json::putOpt(object, QStringLiteral("extendedPrefix"), extendedPrefix);
    return object;
}

InterruptedFileDraft InterruptedFileDraft::fromJson(const QJsonValue& value)
{
    // Reads the same three keys that toJson writes, so a renamed key has to change in both. Only
    // extendedPrefix is read as optional.
    const QJsonObject object = json::requireObjectValue(value);
    InterruptedFileDraft draft;
    draft.tool = json::requireString(object, QStringLiteral("tool"));
    draft.preview = json::within(QStringLiteral("preview"),
                                 [&] { return OperationCodePreview::fromJson(object.value(QStringLiteral("preview"))); });
    draft.extendedPrefix = json::optString(object, QStringLiteral("extendedPrefix"));
    return draft;
}

bool hadInterruptedStream(const QString& status, bool streamInterrupted, bool hasUnfinishedFile,
                          const QStringList& steps)
{
    if (status != u"失败")
        return false;
    // Either flag settles the question for a failed run; the step text is consulted only when both
    // are false.
    if (streamInterrupted || hasUnfinishedFile)
        return true;
    if (steps.isEmpty())
        return false;
    const QString& last = steps.last();
    // Only the first line of the last step is compared, so details added after a line break do not
    // prevent the match, while other text on that line does.
    return last.left(last.indexOf(u'\n') < 0 ? last.size() : last.indexOf(u'\n'))
        == QStringLiteral("模型回复在传输中断开，请重试。");
}
