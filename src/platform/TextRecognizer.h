#pragma once

#include <QImage>
#include <QStringList>

// On-device text recognition of an image over Tesseract (Simplified Chinese
// and English, accurate LSTM mode). Blocks its thread; call it off the main
// thread. Each thread keeps its own engine once it has loaded one.
namespace textrecognizer {

// How the image's text is laid out: a page of any layout, or one block (a button, a label).
enum class Layout { page, block };

// The recognised lines in reading order; empty when the image holds no text.
// Throws WorkspaceError when the engine cannot be loaded or run.
QStringList lines(const QImage& image, Layout layout = Layout::page);

// One block's lines with how sure the engine is of its least certain character, 0 to 100 (100 when it read none).
struct RatedLines {
    QStringList lines;
    int lowest = 100;
};
RatedLines ratedBlock(const QImage& image);

}  // namespace textrecognizer
