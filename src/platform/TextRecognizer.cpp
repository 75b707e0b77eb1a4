/*
 * Turns an image into lines of text through functions resolved at run time from a separate module.
 * Both public functions return early on a null image, hand a prepared copy to the module, let
 * check() turn its status into an exception, and tidy the raw lines. The resolved pointers are
 * shared by all callers.
 */
#include "platform/TextRecognizer.h"

#include "base/Errors.h"
#include "platform/AppLayout.h"

#include <QLibrary>
#include <QRegularExpression>

namespace {

constexpr int smallSide = 1000;

using RecognizeLines = int (*)(const QImage& image, QStringList& lines);
using RecognizeRated = int (*)(const QImage& image, QStringList& lines, int& lowest);

struct Entries {
    RecognizeLines page = nullptr;
    RecognizeLines block = nullptr;
    RecognizeRated rated = nullptr;
};

// The engine's module, loaded once by the first caller of any thread; it
// stays loaded for the life of the process.
const Entries& entries()
{
    // The static's initialiser runs once while concurrent callers wait; a symbol that did not
    // resolve stays null from then on. QLibrary's destructor does not unload the module, so the
    // pointers outlive it.
    static const Entries loaded = [] {
        QLibrary module(AppLayout::current().modulesFolder + QStringLiteral("/libtamsel_text_recognition.so"));
        return Entries{reinterpret_cast<RecognizeLines>(module.resolve("tamselRecognizeLines")),
                       reinterpret_cast<RecognizeLines>(module.resolve("tamselRecognizeBlock")),
                       reinterpret_cast<RecognizeRated>(module.resolve("tamselRecognizeRatedBlock"))};
    }();
    return loaded;
}

// The image as the engine reads it best: RGB, small text at twice the size.
QImage prepared(const QImage& source)
{
    QImage image = source.convertToFormat(QImage::Format_RGB888);
    // The longer side decides: 400x300 becomes 800x600, while 1000x20 keeps its size.
    if (std::max(image.width(), image.height()) < smallSide)
        image = image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

void check(int status)
{
    if (status == 1)
        throw WorkspaceError(QStringLiteral("无法加载文字识别引擎（chi_sim+eng）。"));
    if (status != 0)
        throw WorkspaceError(QStringLiteral("文字识别失败。"));
}

// Tesseract separates Han characters by spaces; the text has none.
QString joinedHan(QString line)
{
    // The lookarounds consume no characters, so "一 二 三" joins in one pass, while the space in "中
    // A" stays.
    static const QRegularExpression gap(QStringLiteral("(?<=[\\p{Han}，。、；：？！）》」』])\\s+(?=[\\p{Han}，。、；：？！（《「『])"));
    return line.replace(gap, QString());
}

QStringList tidied(const QStringList& raw)
{
    QStringList result;
    for (const QString& text : raw) {
        const QString line = joinedHan(text).trimmed();
        if (!line.isEmpty())
            result.append(line);
    }
    return result;
}

}  // namespace

namespace textrecognizer {

QStringList lines(const QImage& source, Layout layout)
{
    if (source.isNull())
        return {};
    const RecognizeLines recognize = layout == Layout::block ? entries().block : entries().page;
    QStringList raw;
    // A missing entry counts as status 1, so check() reports it as a load failure.
    check(recognize ? recognize(prepared(source), raw) : 1);
    return tidied(raw);
}

RatedLines ratedBlock(const QImage& source)
{
    if (source.isNull())
        return {};
    QStringList raw;
    int lowest = 100;
    check(entries().rated ? entries().rated(prepared(source), raw, lowest) : 1);
    return RatedLines{tidied(raw), lowest};
}

}  // namespace textrecognizer
