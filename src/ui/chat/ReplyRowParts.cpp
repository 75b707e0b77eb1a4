#include "ui/chat/ReplyRowParts.h"

void ReplyRowParts::begin()
{
    while (QLayoutItem* item = m_column->takeAt(0))
        delete item;
    for (auto& [name, part] : m_parts)
        part.placed = false;
}

void ReplyRowParts::end()
{
    for (auto it = m_parts.begin(); it != m_parts.end();) {
        if (it->second.placed) {
            ++it;
            continue;
        }
        drop(it->second);
        it = m_parts.erase(it);
    }
}

QWidget* ReplyRowParts::add(Part& part, Qt::Alignment alignment)
{
    part.placed = true;
    QWidget* widget = part.widget;
    if (!widget)
        return nullptr;
    m_column->addWidget(widget, 0, alignment);
    // A part made for a shown row shows with it now, so the layout counts it at once.
    if (!widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
        widget->show();
    return widget;
}

void ReplyRowParts::drop(Part& part)
{
    // Out of sight at once; deleted once the events that may still name it are done.
    if (QWidget* widget = part.widget) {
        widget->hide();
        widget->deleteLater();
    }
    part.widget = nullptr;
    part.made = false;
    part.key.reset();
}
