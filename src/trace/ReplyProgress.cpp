/*
 * Turns the progress of a streaming reply into display text, from the tool table for labels and
 * from the received byte count for the transfer size.
 */
#include "trace/ReplyProgress.h"

#include "trace/ToolTraits.h"

QString ReplyProgress::toolLabel(const QString& name, bool preparing)
{
    const tooltraits::Row* row = tooltraits::find(name);
    // A row without a preparing text is treated like an unknown tool for both labels, even if its
    // doing text is set.
    if (!row || row->preparing.isEmpty())
        return preparing ? QStringLiteral("正在准备调用扩展工具") : QStringLiteral("正在执行扩展操作");
    return preparing ? row->preparing : row->doing;
}

std::optional<QString> ReplyProgress::transferDetail() const
{
    const Preparing* preparing = as<Preparing>();
    if (!preparing || preparing->bytes < 1024)
        return std::nullopt;
    // Integer division rounds down: 2,047 bytes show as 1 KB, 2,048 as 2 KB.
    return QStringLiteral("已接收 ") + QString::number(preparing->bytes / 1024) + QStringLiteral(" KB");
}
