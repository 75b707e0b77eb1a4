/*
 * Turns a list of connections into a flat list of choices, the choices into display rows, and a
 * trigger's position into the panel's rectangle. The functions keep no state between calls: the
 * output of choices feeds rows, and only the number of choices matters to placement.
 */
#include "ui/navigation/ModelChooserRows.h"

#include "provider/APIConnection.h"
#include "provider/ModelNaming.h"

#include <algorithm>

namespace modelchooser {
namespace {

QString joined(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept.append(part);
    return kept.join(separator);
}

}  // namespace

QList<ModelChoice> choices(const QList<APIConnection>& connections)
{
    QList<ModelChoice> out;
    for (const APIConnection& connection : connections)
        for (const QString& model : connection.enabledModels())
            out.append(ModelChoice{connection, model});
    return out;
}

QList<Row> rows(const QList<ModelChoice>& choices, const std::function<QString(const QString&)>& name)
{
    auto titleOf = [&](const ModelChoice& choice) {
        const QString alias = modelnaming::settings(choice).alias;
        return alias.isEmpty() ? name(choice.model) : alias;
    };
    QList<Row> out;
    for (const ModelChoice& choice : choices) {
        // An alias set for the model wins over the name callback, which is asked only when the
        // alias is empty.
        const QString title = titleOf(choice);
        bool ambiguous = false;
        // Two models of one connection both titled "Fast" each get their id in the subtitle; the
        // same title under another connection does not count, since the connection name already
        // tells them apart.
        for (const ModelChoice& other : choices)
            if (!(other == choice) && other.connection.id == choice.connection.id && titleOf(other) == title)
                ambiguous = true;
        const QString note = modelnaming::settings(choice).note;
        const QString separator = QStringLiteral(" · ");
        Row row{choice, title,
                joined({choice.connection.name, ambiguous ? choice.model : QString(), note}, separator),
                joined({choice.connection.name + QStringLiteral(" / ") + choice.model, note}, QStringLiteral("\n"))};
        out.append(row);
    }
    return out;
}

QRectF placement(const QRectF& anchor, qreal overlayWidth, qsizetype choiceCount)
{
    const qreal width = std::min(overlayWidth - 16, qreal(270));
    // With 3 choices and the anchor's top at 200 the candidates are 222, 370 and 187, so the panel
    // is 187 high and starts at y 8.
    const qreal height = std::min({qreal(choiceCount) * 42 + 96, qreal(370), std::max(anchor.top() - 13, qreal(1))});
    // The right limit is applied last and wins: an anchor at 200 in a 400 wide overlay gives x
    // 122.
    const qreal x = std::min(std::max(anchor.left(), qreal(8)), overlayWidth - width - 8);
    const qreal y = std::max(anchor.top() - height - 5, qreal(3));
    return QRectF(x, y, width, height);
}

}  // namespace modelchooser
