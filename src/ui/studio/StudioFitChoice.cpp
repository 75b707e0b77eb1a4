/*
 * Shows one of two child widgets over its whole area, chosen by the wide one's size hint.
 * heightForWidth() makes the same choice for a proposed width, so a parent layout reserves the
 * height of the arrangement it will get; resizeEvent() then applies the choice.
 */
#include "ui/studio/StudioFitChoice.h"

#include <QEvent>

StudioFitChoice::StudioFitChoice(QWidget* wide, QWidget* narrow, QWidget* parent)
    : QWidget(parent), m_wide(wide), m_narrow(narrow)
{
    m_wide->setParent(this);
    m_narrow->setParent(this);
    m_narrow->hide();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool StudioFitChoice::fits(int width) const
{
    return m_wide->sizeHint().width() <= width;
}

// Uses the size hint's height when the widget has no height for width or answers with a negative
// one.
static int heightAt(const QWidget* widget, int width)
{
    const int h = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    return h >= 0 ? h : widget->sizeHint().height();
}

QSize StudioFitChoice::sizeHint() const
{
    return m_wide->sizeHint();
}

QSize StudioFitChoice::minimumSizeHint() const
{
    const QSize narrow = m_narrow->minimumSizeHint().isValid() ? m_narrow->minimumSizeHint() : m_narrow->sizeHint();
    return {narrow.width(), narrow.height()};
}

int StudioFitChoice::heightForWidth(int width) const
{
    return heightAt(fits(width) ? m_wide : m_narrow, width);
}

void StudioFitChoice::arrange()
{
    m_showsWide = fits(width());
    m_wide->setVisible(m_showsWide);
    m_narrow->setVisible(!m_showsWide);
    QWidget* chosen = shown();
    chosen->setGeometry(rect());
}

void StudioFitChoice::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool before = m_showsWide;
    arrange();
    // The other arrangement may need another height, so the parent layout has to ask again.
    if (before != m_showsWide)
        updateGeometry();
}

bool StudioFitChoice::event(QEvent* event)
{
    // No layout is installed here to pass on a child's changed size hint, so the request is
    // forwarded by hand.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}
