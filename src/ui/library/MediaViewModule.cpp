/*
 * Makes the media view through a function looked up by name in a shared library at run time.
 * make() settles the backend variable, asks entry() for that function and hands it the file, the
 * opened source and an icon callback. If the lookup fails, a label with the loader's message is
 * returned in the view's place.
 */
#include "ui/library/MediaViewModule.h"

#include "platform/AppLayout.h"
#include "ui/kit/Icons.h"

#include <QColor>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLibrary>

#include <functional>

namespace {

using IconFor = std::function<QIcon(bool playing, const QColor& colour)>;
using MakeView = QWidget* (*)(const QString& file, QFile* source, const IconFor& icon, QWidget* parent);

// Loaded once; stays loaded for the life of the process, as its views may.
MakeView entry(QString& error)
{
    static MakeView loaded = nullptr;
    static QString failure;
    // A failure with a message is kept as well: later calls return null with the same text and do
    // not try the library again.
    if (!loaded && failure.isEmpty()) {
        QLibrary module(mediaviewmodule::path());
        // The cast is unchecked, so MakeView must match the exported function's parameters
        // exactly, IconFor included. QLibrary's destructor does not unload, so the pointer
        // outlives module.
        loaded = reinterpret_cast<MakeView>(module.resolve("tamselMakeMediaView"));
        if (!loaded)
            failure = module.errorString();
    }
    error = failure;
    return loaded;
}

}  // namespace

namespace mediaviewmodule {

void chooseBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

QString path()
{
    return AppLayout::current().modulesFolder + QStringLiteral("/libtamsel_media_view.so");
}

QWidget* make(const QString& file, QFile* source, QWidget* parent)
{
    chooseBackend();  // a no-op after main's call
    QString error;
    if (MakeView makeView = entry(error)) {
        const IconFor icon = [](bool playing, const QColor& colour) {
            return icons::icon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play"), 16, colour);
        };
        return makeView(file, source, icon, parent);
    }
    // With no view to take source, it is freed here, so ownership passes to make() on both paths.
    delete source;
    auto* label = new QLabel(QStringLiteral("无法播放：媒体组件未能载入（%1）").arg(error), parent);
    label->setObjectName(QStringLiteral("MaterialPreviewMediaMissing"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace mediaviewmodule
