#include "ui/kit/WebGraphics.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSurfaceFormat>

// Qt's own setter of the shared context, exported by QtGui.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

QOpenGLContext* s_deferred = nullptr;
bool s_made = false;

}  // namespace

namespace webgraphics {

void deferSharedContext()
{
    if (s_deferred || QOpenGLContext::globalShareContext())
        return;
    // Kept for the life of the process, as the engine's own is.
    s_deferred = new QOpenGLContext;
    qt_gl_set_global_share_context(s_deferred);
}

void ready()
{
    if (s_made)
        return;
    s_made = true;
    // Unless the user picked a scene backend, web views draw through the
    // toolkit's software scene: a view drawn by the graphics driver would
    // turn the shown window into a driver surface, which re-creates its
    // native window (it blinks and may move), and would load the driver.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (QQuickWindow::graphicsApi() == QSGRendererInterface::Software)
        return;
    if (!s_deferred || s_deferred->isValid())
        return;
    s_deferred->setScreen(QGuiApplication::primaryScreen());
    s_deferred->setFormat(QSurfaceFormat::defaultFormat());
    // Without a context the engine draws in software, as it does when it cannot make one itself.
    s_deferred->create();
}

}  // namespace webgraphics
