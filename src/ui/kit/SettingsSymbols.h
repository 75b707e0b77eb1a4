#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The symbols of the settings views ("eye", "cpu", "checkmark.circle.fill" …), drawn in one colour.
namespace settingssymbols {
QPixmap pixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio = 2.0);
QIcon icon(const QString& name, int size, const QColor& colour);
}  // namespace settingssymbols
