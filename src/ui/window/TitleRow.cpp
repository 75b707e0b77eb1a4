#include "ui/window/TitleRow.h"

#include "ui/kit/WindowTitleDragArea.h"

#include <QHBoxLayout>
#include <QWidget>

namespace titlerow {

QHBoxLayout* setUp(QWidget& row)
{
    row.setFixedHeight(45);
    auto* drag = new WindowTitleDragArea(&row);
    drag->fillParent();
    auto* layout = new QHBoxLayout(&row);
    layout->setSpacing(4);
    return layout;
}

void clear(QHBoxLayout& layout)
{
    while (QLayoutItem* item = layout.takeAt(0)) {
        // Hidden at once: until the deferred delete it would still be painted.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

}  // namespace titlerow
