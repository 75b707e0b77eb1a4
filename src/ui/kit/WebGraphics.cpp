#include "ui/kit/WebGraphics.h"

#include <QOpenGLContext>

// Qt's own setter of the shared context, exported by QtGui.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

QOpenGLContext* s_deferred = nullptr;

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

}  // namespace webgraphics
