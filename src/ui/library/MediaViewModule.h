#pragma once

#include <QString>

class QFile;
class QWidget;

// The media player view lives in a module of its own (libtamsel_media_view.so
// in lib/tamsel/modules), loaded on its first use: the media libraries and the sound
// server's client are not loaded when the app starts.
namespace mediaviewmodule {

// Picks the toolkit's FFmpeg media backend unless QT_MEDIA_BACKEND names one:
// its GStreamer backend crashes making a player when GStreamer's base plugins
// are missing. Call first in main, before any thread starts.
void chooseBackend();

// The module's file, found from the running program's folder.
QString path();

// A view playing source, file opened for reading, which the view takes;
// when the module cannot be loaded, a label that says so.
QWidget* make(const QString& file, QFile* source, QWidget* parent);

}  // namespace mediaviewmodule
