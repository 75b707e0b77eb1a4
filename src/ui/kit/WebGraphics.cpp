#include "ui/kit/WebGraphics.h"

#include <QGuiApplication>
#include <QOpenGLContext>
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
    if (!s_deferred || s_made)
        return;
    s_made = true;
    if (s_deferred->isValid())
        return;
    s_deferred->setScreen(QGuiApplication::primaryScreen());
    s_deferred->setFormat(QSurfaceFormat::defaultFormat());
    // Without a context the engine draws in software, as it does when it cannot make one itself.
    s_deferred->create();
}

}  // namespace webgraphics
