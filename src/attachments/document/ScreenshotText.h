#pragma once

#include <QImage>
#include <QString>

// The text of a screenshot or a scanned page by on-device recognition, lines
// joined by line feeds. Blocks its thread.
namespace screenshottext {

// Throws WorkspaceError noText when nothing readable is found, or the engine's error.
QString recognize(const QImage& image);

const QString& noText();

}  // namespace screenshottext
