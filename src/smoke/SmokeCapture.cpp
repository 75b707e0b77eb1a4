/*
 * Takes pictures of a window whose web views do not appear in an ordinary render, and answers
 * questions about what the window shows. One recursive walk finds the web views that can be seen;
 * the waiting function polls them until they have content, and the capture paints each one's own
 * grab over the rendered widgets. Hidden and transparent widgets are dropped together with
 * everything inside them, both in that walk and in the search for a split handle.
 */
#include "smoke/SmokeCapture.h"

#include "base/Async.h"
#include "base/AtomicFile.h"
#include "smoke/SmokeFailure.h"
#include "ui/kit/WebModule.h"
#include "ui/window/BrowserSplitHandle.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QElapsedTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace LiveStudioSmoke {

namespace {

// A view must be larger than this in both directions. One of 10 x 300 is not collected, and the
// walk goes on into its children.
constexpr int smallestWebView = 10;

// The web engine's views, told by class name: only the web module links the engine.
bool isWebView(const QWidget* widget)
{
    // inherits() compares class names at run time, so this file needs no engine header or library.
    return widget->inherits("QWebEngineView");
}

// Whether a web view is loading; asked of the web module, which made the view.
bool loading(QWidget* view)
{
    using Loading = bool (*)(QWidget* view);
    // The function is looked up by name and cast unchecked, so its signature must stay the same as
    // Loading. If the lookup gives null, the view counts as loading and webViewsShown waits out
    // its limit.
    auto ask = reinterpret_cast<Loading>(webmodule::entry("tamselWebViewLoading"));
    return !ask || ask(view);
}
constexpr int splitHandleMinimumX = 450;

// Looks at the widget alone, not its ancestors; the recursive callers have already tested those on
// the way down. A disabled opacity effect does not count.
bool transparent(const QWidget* widget)
{
    if (widget->isWindow() && widget->windowOpacity() <= 0)
        return true;
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect && effect->isEnabled() && effect->opacity() <= 0;
}

// Direct children only, in Qt's stacking order from back to front. Dialogs and popups are windows
// of their own even when they have a parent, so they are left out.
QList<QWidget*> childWidgets(const QWidget* widget)
{
    QList<QWidget*> widgets;
    for (QObject* child : widget->children())
        if (auto* childWidget = qobject_cast<QWidget*>(child); childWidget && !childWidget->isWindow())
            widgets.append(childWidget);
    return widgets;
}

// The part of widget inside every ancestor up to host, in host coordinates.
QRect visibleRect(const QWidget* widget, const QWidget* host)
{
    if (widget == host)
        return host->rect();
    // Starts with the whole widget and cuts it by each ancestor in turn. A view 200 wide at x =
    // 300 inside a parent covering x = 0 to 400 keeps a strip 100 wide. The host must be an
    // ancestor, as mapTo requires.
    QRect shown(widget->mapTo(host, QPoint(0, 0)), widget->size());
    for (const QWidget* ancestor = widget->parentWidget(); ancestor && shown.isValid();
         ancestor = ancestor->parentWidget()) {
        shown &= QRect(ancestor->mapTo(host, QPoint(0, 0)), ancestor->size());
        if (ancestor == host)
            break;
    }
    return shown;
}

// Depth first, back to front; a web view's own children are not searched.
void collectWebViews(QWidget* widget, QWidget* host, QList<QPointer<QWidget>>& found)
{
    // Stopping here skips the whole subtree, which is right because Qt clips children to their
    // parent.
    if (widget->isHidden() || transparent(widget) || visibleRect(widget, host).isEmpty())
        return;
    if (isWebView(widget) && widget->width() > smallestWebView && widget->height() > smallestWebView) {
        found.append(widget);
        return;
    }
    for (QWidget* child : childWidgets(widget))
        collectWebViews(child, host, found);
}

bool visibleHandle(QWidget* widget, QWidget* root)
{
    if (widget->isHidden() || transparent(widget))
        return false;
    // The limit itself does not count: a handle at x = 450 is passed over, one at 451 is found.
    if (qobject_cast<BrowserSplitHandle*>(widget) && widget->mapTo(root, QPoint(0, 0)).x() > splitHandleMinimumX)
        return true;
    const QList<QWidget*> children = childWidgets(widget);
    return std::any_of(children.begin(), children.end(), [root](QWidget* child) { return visibleHandle(child, root); });
}

// Whether the view's grab holds a second colour, looked for on a sparse grid.
bool painted(QWidget& view)
{
    const QImage image = view.grab().toImage();
    if (image.isNull())
        return false;
    // About 64 samples along the shorter side: a 1280 x 640 image gets a step of 10, so 128 x 64
    // points. Images under 64 pixels fall back to a step of 1, since a step of 0 would never end
    // the loops.
    const int step = std::max(1, std::min(image.width(), image.height()) / 64);
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += step)
        for (int x = 0; x < image.width(); x += step)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

}  // namespace

QCoro::Task<> webViewsShown(QWidget* host, std::chrono::milliseconds limit)
{
    // The host may be destroyed while this coroutine sleeps; the guard then turns null and the
    // loop ends.
    QPointer<QWidget> guard(host);
    QElapsedTimer waited;
    waited.start();
    while (guard && waited.elapsed() < limit.count()) {
        QList<QPointer<QWidget>> views;
        collectWebViews(guard, guard, views);
        // No views at all means not ready yet, because all_of alone would accept an empty list.
        // Reaching the limit is not reported; the function simply returns.
        if (!views.isEmpty() && std::all_of(views.begin(), views.end(), [](const QPointer<QWidget>& view) {
                return view && !loading(view) && painted(*view);
            }))
            co_return;
        co_await async::sleep(std::chrono::milliseconds(100));
    }
}

QCoro::Task<int> captureWindow(QWidget* host, QString path)
{
    QPointer<QWidget> guard(host);
    if (!host)
        throw Failure(QStringLiteral("无法分配窗口截图。"));
    // Frames as the latest state lays them out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect bounds = host->rect();
    if (bounds.width() <= 0 || bounds.height() <= 0)
        throw Failure(QStringLiteral("无法分配窗口截图。"));

    const qreal scale = std::max<qreal>(2.0, host->devicePixelRatioF());
    // Rounded up so that a fractional size loses no edge: 801 points at a scale of 2.25 are
    // 1802.25 pixels and become 1803.
    QImage canvas(int(std::ceil(bounds.width() * scale)), int(std::ceil(bounds.height() * scale)),
                  QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        throw Failure(QStringLiteral("无法分配高分辨率截图。"));
    // Lets the painters below work in points while the image holds the full number of pixels.
    canvas.setDevicePixelRatio(scale);
    canvas.fill(Qt::transparent);

    QList<QPointer<QWidget>> views;
    {
        // The inner scope ends this painter before the loop opens its own, as an image can have
        // only one active painter at a time.
        QPainter painter(&canvas);
        if (!painter.isActive())
            throw Failure(QStringLiteral("无法创建截图画布。"));
        host->render(&painter, QPoint(), QRegion(bounds), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    collectWebViews(host, host, views);

    int drawn = 0;
    for (const QPointer<QWidget>& view : views) {
        if (!view || !guard)
            continue;
        const QRect frame(view->mapTo(host, QPoint(0, 0)), view->size());
        const QRect shown = visibleRect(view, host);
        const QPixmap snapshot = view->grab();
        if (snapshot.isNull())
            continue;
        QPainter painter(&canvas);
        // The grab covers the whole view, so it is drawn at full size and clipped; fitting it into
        // the visible part would squeeze it.
        painter.setClipRect(shown);
        painter.drawPixmap(frame, snapshot);
        ++drawn;
    }

    QByteArray png;
    {
        // Encoded in memory first, so that an encoding error is thrown before the file at path is
        // touched.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!canvas.save(&buffer, "PNG") || png.isEmpty())
            throw Failure(QStringLiteral("无法编码 PNG 截图。"));
    }
    atomicfile::write(path, png);
    co_return drawn;
}

bool hasSplit(QWidget* root)
{
    return root && visibleHandle(root, root);
}

}  // namespace LiveStudioSmoke
