/*
 * Recognises a refusal of image input by status and wording, and answers with one fixed message or
 * none.
 */
#include "attachments/VisionRequestError.h"

#include <QStringDecoder>

namespace visionrequesterror {

std::optional<QString> rejection(const QByteArray& body, int status)
{
    if (status != 400 && status != 415 && status != 422)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(body.left(16384));
    if (decoder.hasError())
        return std::nullopt;
    // The word lists are lower case, so the text must be too.
    text = text.toLower();
    const char* subjects[] = {"image", "vision", "multimodal", "图片", "图像"};
    const char* refusals[] = {"not support", "unsupported", "doesn't support", "not allowed",
                              "text-only",   "text only",   "only supports text", "不支持"};
    auto any = [&](const auto& list) {
        for (const char* word : list)
            if (text.contains(QString::fromUtf8(word)))
                return true;
        return false;
    };
    // One word of each list must occur, in whatever order: "Model does not support image input"
    // matches "image" and "not support", while "image too large" has no refusal and gives none.
    if (!any(subjects) || !any(refusals))
        return std::nullopt;
    return QStringLiteral("当前模型或接口不接受图片输入。请切换支持视觉的模型；如果只问图中的文字，也可以在新对话里重新粘贴图片，选择「仅发送图中文字」。");
}

}  // namespace visionrequesterror
