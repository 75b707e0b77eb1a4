/*
 * Joins the lines recognised in an image with line feeds, and throws the noText message when there
 * are none.
 */
#include "attachments/document/ScreenshotText.h"

#include "base/Errors.h"
#include "platform/TextRecognizer.h"

namespace screenshottext {

const QString& noText()
{
    static const QString message = QStringLiteral("没有识别到可读文字。要分析画面，请保留图片并使用支持视觉的模型。");
    return message;
}

QString recognize(const QImage& image)
{
    const QStringList lines = textrecognizer::lines(image);
    if (lines.isEmpty())
        throw WorkspaceError(noText());
    return lines.join(u'\n');
}

}  // namespace screenshottext
