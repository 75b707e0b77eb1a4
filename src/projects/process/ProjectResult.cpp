/*
 * Builds the report text from status and output; errors kept apart do not appear in it.
 */
#include "projects/process/ProjectResult.h"

QString ProjectResult::report() const
{
    return QStringLiteral("退出码 ") + QString::number(status) + QLatin1Char('\n') + output;
}
