#include "ui/kit/modules/WebScene.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSurfaceFormat>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace webscene {

void ready()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (QQuickWindow::graphicsApi() == QSGRendererInterface::Software)
        return;
    // The context the app set up empty before the application object (webgraphics), made now.
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (!shared || shared->isValid())
        return;
    shared->setScreen(QGuiApplication::primaryScreen());
    shared->setFormat(QSurfaceFormat::defaultFormat());
    // Without a context the engine draws in software, as it does when it cannot make one itself.
    shared->create();
}

}  // namespace webscene

// Whether view, a web view, is loading its page, or has none yet.
extern "C" Q_DECL_EXPORT bool tamselWebViewLoading(QWidget* view)
{
    auto* web = qobject_cast<QWebEngineView*>(view);
    return !web || !web->page() || web->page()->isLoading();
}
