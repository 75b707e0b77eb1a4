#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QToolButton>

// A flat button showing one bundled symbol; help text and accessible name
// are the title.
QToolButton* makeIconButton(const QString& symbol, const QString& title, const QColor& colour, QWidget* parent,
                            int iconSize = 14, QSize frame = QSize(31, 32));
