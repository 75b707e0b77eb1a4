/*
 * Draws the bundled vector mark, as a fixed-size widget and as a window icon, from one renderer
 * shared by the whole process. The first call to artwork() loads the file and keeps the outcome, a
 * failed load included. Painting, the icon and hasArtwork() read that outcome, so without a usable
 * file they give nothing, a null icon and false.
 */
#include "ui/window/TamselMark.h"

#include "ui/kit/Icons.h"

#include <QAccessibleWidget>
#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// The mark is decoration: assistive technology is told it is not shown.
class HiddenMark : public QAccessibleWidget {
public:
    explicit HiddenMark(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }
};

// Null for other class names lets Qt go on to the other factories.
QAccessibleInterface* markInterface(const QString& className, QObject* object)
{
    if (className != QLatin1String("TamselMark"))
        return nullptr;
    auto* mark = qobject_cast<TamselMark*>(object);
    return mark ? new HiddenMark(mark) : nullptr;
}

QSvgRenderer* artwork()
{
    // Loaded once per process, on first use.
    static QSvgRenderer* renderer = [] {
        icons::exists(QString());  // makes sure the bundled resources are registered
        auto* loaded = new QSvgRenderer(QStringLiteral(":/TamselMark.svg"));
        if (!loaded->isValid()) {
            delete loaded;
            return static_cast<QSvgRenderer*>(nullptr);
        }
        return loaded;
    }();
    return renderer;
}

}  // namespace

TamselMark::TamselMark(int size, QWidget* parent) : QWidget(parent)
{
    // The static initialiser runs once, so any number of marks install the factory a single time.
    static const bool hidden = (QAccessible::installFactory(markInterface), true);
    Q_UNUSED(hidden);
    setFixedSize(size, size);
    setAccessibleName(QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool TamselMark::hasArtwork()
{
    return artwork() != nullptr;
}

QIcon TamselMark::icon()
{
    QSvgRenderer* renderer = artwork();
    if (!renderer)
        return {};
    QPixmap image(256, 256);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer->render(&painter);
    return QIcon(image);
}

void TamselMark::paintEvent(QPaintEvent*)
{
    QSvgRenderer* renderer = artwork();
    if (!renderer)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fits the artwork inside the widget with its proportions kept, then centres it: a 100 by 50
    // drawing in a 40-point square becomes 40 by 20 and starts 10 points down.
    QSizeF size = renderer->defaultSize();
    size.scale(this->size(), Qt::KeepAspectRatio);
    const QRectF box(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    renderer->render(&painter, box);
}
