#include "ui/review/LazyFill.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

PendingPiece::PendingPiece(int height, Build build, std::function<void(QWidget*)> after, QWidget* parent)
    : QWidget(parent), m_build(std::move(build)), m_after(std::move(after))
{
    setObjectName(QStringLiteral("PendingPiece"));
    setFixedHeight(std::max(0, height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QWidget* PendingPiece::buildNow()
{
    QWidget* holder = parentWidget();
    QLayout* layout = holder ? holder->layout() : nullptr;
    if (!layout || !m_build)
        return nullptr;
    const Build build = std::move(m_build);
    m_build = nullptr;
    QWidget* piece = build(holder);
    delete layout->replaceWidget(this, piece, Qt::FindDirectChildrenOnly);
    // Shown at once, not when the layout gets to it: the stand-ins below must see its height now.
    if (!holder->isHidden())
        piece->show();
    // deleteLater() keeps the object among the children until the event loop runs, so pointers in
    // fill()'s list stay valid; being hidden is what marks it as done for fill() and
    // pendingCount().
    hide();
    deleteLater();
    if (m_after)
        m_after(piece);
    return piece;
}

LazyFill::LazyFill(QScrollArea* area) : QObject(area), m_area(area)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &LazyFill::fill);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyFill::schedule);
    connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &LazyFill::schedule);
    area->viewport()->installEventFilter(this);
}

void LazyFill::schedule()
{
    if (!m_timer.isActive())
        m_timer.start();
}

qsizetype LazyFill::pendingCount() const
{
    if (!m_area || !m_area->widget())
        return 0;
    qsizetype count = 0;
    for (const PendingPiece* piece : m_area->widget()->findChildren<PendingPiece*>())
        if (!piece->isHidden())
            ++count;
    return count;
}

bool LazyFill::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        schedule();
    return QObject::eventFilter(watched, event);
}

void LazyFill::fill()
{
    if (!m_area || !m_area->widget() || !m_area->isVisible())
        return;
    QWidget* viewport = m_area->viewport();
    QWidget* content = m_area->widget();
    QElapsedTimer clock;
    clock.start();
    bool built = false;
    bool more = false;
    // Rounds until nothing near the view waits: a built piece may be shorter than its stand-in and pull
    // the next one into view.
    for (bool again = true; again;) {
        again = false;
        if (QLayout* layout = content->layout())
            layout->activate();
        // A screen above and below the view is built ahead of the scrolling.
        const QRect near = viewport->rect().adjusted(0, -viewport->height(), 0, viewport->height());
        for (PendingPiece* piece : content->findChildren<PendingPiece*>()) {
            if (piece->isHidden())
                continue;
            const QRect place(piece->mapTo(viewport, QPoint(0, 0)), piece->size());
            if (place.bottom() < near.top() || place.top() > near.bottom())
                continue;
            // Looked at between pieces only, so one slow build can overrun the slice.
            if (clock.elapsed() >= kSliceMs) {
                more = true;
                break;
            }
            if (piece->buildNow()) {
                built = true;
                again = true;
            }
        }
        if (more)
            break;
    }
    // Going back through the event loop lets input and painting in before the next slice.
    if (more)
        QTimer::singleShot(1, this, &LazyFill::schedule);
    if (built)
        emit filled();
}
