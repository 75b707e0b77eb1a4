/*
 * Words the tool's answer from the path actually written, so a numbered name shows up in it.
 */
#include "turns/save/SavedOutput.h"

QString SavedOutput::receipt() const
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const QString verb = replaced ? QStringLiteral("已保存文件") : QStringLiteral("已新建文件");
    return verb + u' ' + name + QStringLiteral("\n位置：") + path;
}
