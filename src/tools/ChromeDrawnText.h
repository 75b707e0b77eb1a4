#pragma once

#include <QCoroTask>
#include <QImage>
#include <QRect>
#include <QString>
#include <optional>

// The words of a Chrome control that draws them (an image, a canvas, an icon)
// with no text to say them: the extension's preview names the box it is drawn
// in as 图形区域 (left, top, width, height) in viewport pixels, and text
// recognition reads that box of a screenshot.
namespace chromedrawntext {

// The box of the preview's first 图形区域 line, or none.
std::optional<QRect> box(const QString& preview);

// The part of picture, a screenshot of a viewport of viewport's size, that
// shows box (viewport pixels); null when it shows none of it.
QImage cut(const QImage& picture, QSize viewport, QRect box);

inline const QString noWords = QStringLiteral("图形中没有识别到文字");
inline const QString unsure = QStringLiteral("图形中的文字无法确认");
// Below this confidence of its least certain character (0 to 100), what was read is not taken as read.
inline constexpr int sureConfidence = 70;

// The preview with its box replaced by what text recognition reads there in
// the screenshot, the extension's answer (JSON with dataURL and viewport), as
// 识别到的文字「…」, noWords, or unsure with what was read when the engine is
// not sure of it or reads the box otherwise once its strokes are widened
// (outlined letters, strokes drawn across them); unchanged when the
// screenshot or the recognition fails, so that the box still says nothing was read.
QCoro::Task<QString> read(QString preview, QString screenshot);

}  // namespace chromedrawntext
