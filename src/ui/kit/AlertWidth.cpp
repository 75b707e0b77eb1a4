#include "ui/kit/AlertWidth.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>

#include <algorithm>

namespace alertwidth {

void keepTitleWhole(QMessageBox& box)
{
    // The box fixes its size from its layout when shown; a spacer across
    // the layout's width holds the least width.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const QString title = box.windowTitle().isEmpty() ? QApplication::applicationDisplayName() : box.windowTitle();
    const int width = std::max(minimum, QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title) + titleRoom);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

}  // namespace alertwidth
