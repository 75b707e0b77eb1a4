#include "platform/TextRecognizer.h"

#include "base/Errors.h"
#include "platform/AppLayout.h"

#include <QLibrary>
#include <QRegularExpression>

namespace {

constexpr int smallSide = 1000;

using RecognizeLines = int (*)(const QImage& image, QStringList& lines);

// The engine's module, loaded once by the first caller of any thread; it
// stays loaded for the life of the process.
RecognizeLines recognizer(textrecognizer::Layout layout)
{
    static const std::pair<RecognizeLines, RecognizeLines> loaded = [] {
        QLibrary module(AppLayout::current().modulesFolder + QStringLiteral("/libtamsel_text_recognition.so"));
        return std::pair(reinterpret_cast<RecognizeLines>(module.resolve("tamselRecognizeLines")),
                         reinterpret_cast<RecognizeLines>(module.resolve("tamselRecognizeBlock")));
    }();
    return layout == textrecognizer::Layout::block ? loaded.second : loaded.first;
}

// Tesseract separates Han characters by spaces; the text has none.
QString joinedHan(QString line)
{
    static const QRegularExpression gap(QStringLiteral("(?<=[\\p{Han}，。、；：？！）》」』])\\s+(?=[\\p{Han}，。、；：？！（《「『])"));
    return line.replace(gap, QString());
}

}  // namespace

namespace textrecognizer {

QStringList lines(const QImage& source, Layout layout)
{
    if (source.isNull())
        return {};
    QImage image = source.convertToFormat(QImage::Format_RGB888);
    // Small text reads better at twice the size.
    if (std::max(image.width(), image.height()) < smallSide)
        image = image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const RecognizeLines recognize = recognizer(layout);
    QStringList raw;
    const int status = recognize ? recognize(image, raw) : 1;
    if (status == 1)
        throw WorkspaceError(QStringLiteral("无法加载文字识别引擎（chi_sim+eng）。"));
    if (status != 0)
        throw WorkspaceError(QStringLiteral("文字识别失败。"));
    QStringList result;
    for (const QString& text : raw) {
        const QString line = joinedHan(text).trimmed();
        if (!line.isEmpty())
            result.append(line);
    }
    return result;
}

}  // namespace textrecognizer
