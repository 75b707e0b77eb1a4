#include "ui/composer/MentionList.h"

#include "store/Workspace.h"
#include "ui/composer/MentionPicker.h"
#include "ui/roles/RoleAvatar.h"
#include "ui/kit/Icons.h"
#include "ui/kit/ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

// The widget's font scaled by factor, whether it is set in points or pixels.
void scaleFont(QWidget* widget, qreal factor, bool bold = false)
{
    QFont font = widget->font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * factor));
    font.setBold(bold || font.bold());
    widget->setFont(font);
}

// One candidate: a flat button that never takes the keyboard focus.
class MentionRow : public QPushButton {
public:
    MentionRow(bool highlighted, QWidget* parent) : QPushButton(parent), m_highlighted(highlighted)
    {
        setFocusPolicy(Qt::NoFocus);
        setFlat(true);
        setFixedHeight(MentionList::rowHeight);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_highlighted)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.07);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }

private:
    bool m_highlighted;
};

}  // namespace

MentionList::MentionList(Workspace& workspace, MentionPicker& picker, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_picker(picker)
{
    setObjectName(QStringLiteral("MentionList"));
    setAttribute(Qt::WA_StyledBackground, true);
    setMaximumWidth(280);
    setStyleSheet(QStringLiteral("#MentionList { background: palette(base); border: 1px solid rgba(128,128,128,56);"
                                 " border-radius: 10px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    auto* heading = new QLabel(QStringLiteral("提及角色"), this);
    scaleFont(heading, 0.85);
    heading->setContentsMargins(6, 0, 0, 0);
    heading->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(heading);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_rows = new QWidget(m_scroll);
    m_rows->setObjectName(QStringLiteral("MentionRows"));
    m_rowLayout = new QVBoxLayout(m_rows);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    m_scroll->setWidget(m_rows);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rows->setAutoFillBackground(false);
    layout->addWidget(m_scroll);
    connect(&picker, &MentionPicker::changed, this, &MentionList::rebuild);
    rebuild();
}

void MentionList::rebuild()
{
    while (QLayoutItem* item = m_rowLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::optional<GroupMention>& match = m_picker.match();
    setVisible(match.has_value());
    if (!match)
        return;
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    QWidget* highlighted = nullptr;
    for (qsizetype i = 0; i < match->candidates.size(); ++i) {
        const GPTProfile& role = match->candidates.at(i);
        const bool current = i == m_picker.index();
        auto* row = new MentionRow(current, m_rows);
        const QString label = m_picker.label(role);
        row->setAccessibleName(QStringLiteral("提及") + label);
        auto* content = new QHBoxLayout(row);
        content->setContentsMargins(7, 0, 7, 0);
        content->setSpacing(8);
        auto* avatar = new RoleAvatar(role, m_workspace.history().rolePortraits, 24, row);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->addWidget(avatar);
        auto* text = new ElidedLabel(label, Qt::ElideRight, row);
        text->setObjectName(QStringLiteral("MentionName"));
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        // As wide as the name, down to a few characters and "…" where the list is narrower.
        text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        content->addWidget(text);
        content->addStretch(1);
        if (current) {
            auto* symbol = new QLabel(row);
            symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
            symbol->setPixmap(icons::pixmap(QStringLiteral("return"), 12, secondary, devicePixelRatioF()));
            symbol->setObjectName(QStringLiteral("MentionReturn"));
            content->addWidget(symbol);
            highlighted = row;
        }
        const QUuid id = role.id;
        connect(row, &QPushButton::clicked, this, [this, id] { m_picker.accept(id); });
        m_rowLayout->addWidget(row);
    }
    const int shown = int(std::min<qsizetype>(5, match->candidates.size()));
    m_scroll->setFixedHeight(rowHeight * shown);
    m_scroll->setVerticalScrollBarPolicy(match->candidates.size() > 5 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    if (highlighted) {
        m_rows->adjustSize();
        m_scroll->ensureWidgetVisible(highlighted, 0, 0);
    }
}
