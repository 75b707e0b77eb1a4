#include "platform/TextRecognizer.h"

#include "base/Errors.h"

#include <QRegularExpression>
#include <leptonica/allheaders.h>
#include <memory>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

extern "C" void omp_set_num_threads(int);
extern "C" void omp_set_dynamic(int);

namespace {

constexpr int smallSide = 1000;

tesseract::TessBaseAPI& engine()
{
    thread_local std::unique_ptr<tesseract::TessBaseAPI> api;
    if (!api) {
        auto created = std::make_unique<tesseract::TessBaseAPI>();
        if (created->Init(nullptr, "chi_sim+eng", tesseract::OEM_LSTM_ONLY) != 0)
            throw WorkspaceError(QStringLiteral("无法加载文字识别引擎（chi_sim+eng）。"));
        created->SetPageSegMode(tesseract::PSM_AUTO);
        api = std::move(created);
    }
    return *api;
}

// Tesseract separates Han characters by spaces; the text has none.
QString joinedHan(QString line)
{
    static const QRegularExpression gap(QStringLiteral("(?<=[\\p{Han}，。、；：？！）》」』])\\s+(?=[\\p{Han}，。、；：？！（《「『])"));
    return line.replace(gap, QString());
}

}  // namespace

namespace textrecognizer {

QStringList lines(const QImage& source)
{
    if (source.isNull())
        return {};
    QImage image = source.convertToFormat(QImage::Format_RGB888);
    // Small text reads better at twice the size.
    if (std::max(image.width(), image.height()) < smallSide)
        image = image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Few threads per recognition, fewer still on a busy machine: callers recognise
    // in parallel already, and the engine's worker threads spin for the cores.
    omp_set_num_threads(1);
    omp_set_dynamic(1);
    tesseract::TessBaseAPI& api = engine();
    api.SetImage(image.constBits(), image.width(), image.height(), 3, int(image.bytesPerLine()));
    api.SetSourceResolution(300);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        throw WorkspaceError(QStringLiteral("文字识别失败。"));
    }
    QStringList result;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text)
                continue;
            const QString line = joinedHan(QString::fromUtf8(text.get())).trimmed();
            if (!line.isEmpty())
                result.append(line);
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return result;
}

}  // namespace textrecognizer
