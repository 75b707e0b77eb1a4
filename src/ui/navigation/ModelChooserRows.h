#pragma once

#include "provider/ModelChoice.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <functional>

class Connections;

// What the model chooser shows for each choice, and where it opens.
namespace modelchooser {

struct Row {
    ModelChoice choice;
    QString title;
    QString subtitle;
    QString help;
};

// One choice per enabled model of every connection, in store order.
QList<ModelChoice> choices(const QList<struct APIConnection>& connections);
// Titles (alias, else name of the id), subtitles with the id only when the
// title repeats within one connection, and tooltips.
QList<Row> rows(const QList<ModelChoice>& choices, const std::function<QString(const QString&)>& name);
// The panel's rectangle in an overlay of overlayWidth for the button at anchor.
QRectF placement(const QRectF& anchor, qreal overlayWidth, qsizetype choiceCount);

}  // namespace modelchooser
