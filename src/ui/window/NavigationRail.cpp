/*
 * Builds and paints the narrow column of area buttons. The constructor sets up the lasting parts,
 * a strip for dragging the window and a scroll area, and rebuild() then replaces the buttons as a
 * whole from the view's area, state and registered modules. A button receives its selected flag on
 * construction but reads the skin's colours at each paint. Clicks go back to the view, which
 * changes the area.
 */
#include "ui/window/NavigationRail.h"

#include "store/Workspace.h"
#include "ui/settings/AccountRailTrigger.h"
#include "ui/navigation/ModuleRailArtwork.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/Icons.h"
#include "ui/kit/ModuleRegistry.h"
#include "ui/kit/WindowTitleDragArea.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

RailButton::RailButton(DesktopView& view, const QString& title, const QString& glyph, bool selected, QWidget* parent)
    : QAbstractButton(parent), m_view(view), m_glyph(glyph), m_selected(selected)
{
    // The object name contains the visible title, so changing a title also changes the name by
    // which the button can be found.
    setObjectName(QStringLiteral("Rail") + title);
    setToolTip(title);
    setAccessibleName(title);
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
}

void RailButton::paintEvent(QPaintEvent*)
{
    const SkinPalette ink = m_view.ink();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        QPainterPath path;
        // The inset of half a point leaves a 35 by 35 plate in the 36 by 36 button, so the
        // outline, drawn centred on the edge, is not cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        if (ink.isClassic()) {
            // The shadow is the same shape one point lower and must be painted first; the white
            // plate then covers all but its lower rim.
            painter.fillPath(path.translated(0, 1), QColor(0, 0, 0, 11));
            painter.fillPath(path, Qt::white);
            painter.setPen(QPen(ink.line, 0.5));
            painter.drawPath(path);
        } else {
            painter.fillPath(path, ink.selected);
        }
    }
    const QColor colour = m_selected ? ink.text : SkinPalette::withAlpha(ink.muted, 0.88);
    // Centres the 18-point artwork: (36 - 18) / 2 = 9. The 17-point pixmap in the last branch
    // starts at 9.5 for the same reason.
    const QRectF box(9, 9, 18, 18);
    // Glyphs known to the rail's artwork are drawn by it, the review branch has its own routine,
    // and any other name falls back to an icon pixmap.
    if (const auto symbol = moduleRailSymbolFromRawValue(m_glyph))
        railartwork::paint(painter, box, *symbol, m_selected, colour, m_selected ? ink.text : ink.sidebar);
    else if (m_glyph == QStringLiteral("arrow.triangle.branch"))
        railartwork::paintReviewBranch(painter, box, colour, 1.12);
    else
        painter.drawPixmap(QRectF(9.5, 9.5, 17, 17), icons::pixmap(m_glyph, 17, colour, devicePixelRatioF(), m_selected),
                           QRectF());
}

NavigationRail::NavigationRail(DesktopView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("NavigationRail"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);
    auto* drag = new WindowTitleDragArea(this);
    drag->setFixedHeight(45);
    layout->addWidget(drag);
    // The buttons scroll, without bars, when the window is lower than they are.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("RailButtons"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    m_buttons = new QWidget(scroll);
    auto* buttons = new QVBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(8);
    buttons->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    scroll->setWidget(m_buttons);
    // Has to follow setWidget(), which turns the automatic background fill on.
    m_buttons->setAutoFillBackground(false);  // the sidebar's fill shows through
    layout->addWidget(scroll, 1);
    // Comes last because rebuild() uses both m_buttons with its layout and the rail's own layout.
    rebuild();
}

void NavigationRail::rebuild()
{
    const Area area = m_view.workspace().area();
    // A 36-point button has 8 points on either side in the chat, (52 - 36) / 2, and 15 in the
    // other areas.
    setFixedWidth(area == Area::chat ? 52 : 66);
    auto* layout = static_cast<QVBoxLayout*>(m_buttons->layout());
    // takeAt() hands over the layout item, and deleting that item does not delete its widget, so
    // both are deleted here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    struct Entry {
        QString title;
        QString glyph;
        bool selected;
        Area target;
        bool registered;
    };
    const ModuleRegistry& modules = m_view.modules();
    // List order is screen order. The chat is always registered; its button loses the selection
    // while the archive is shown, though its house stays filled. The tasks button is selected in
    // two areas, tasks and schedules, but opens schedules and depends on that module alone.
    const QList<Entry> entries{
        {QStringLiteral("对话"), area == Area::chat ? QStringLiteral("house.fill") : QStringLiteral("house"),
         area == Area::chat && !m_view.state().showingArchive, Area::chat, true},
        {QStringLiteral("机器人"), QStringLiteral("robot"), area == Area::roles, Area::roles, modules.has(Area::roles)},
        {QStringLiteral("自定义"), QStringLiteral("book"), area == Area::customize, Area::customize,
         modules.has(Area::customize)},
        {QStringLiteral("项目"), QStringLiteral("folder"), area == Area::projects, Area::projects,
         modules.has(Area::projects)},
        {QStringLiteral("代码审查"), QStringLiteral("arrow.triangle.branch"), area == Area::review, Area::review,
         modules.has(Area::review)},
        {QStringLiteral("任务"), QStringLiteral("tasks"), area == Area::tasks || area == Area::schedules,
         Area::schedules, modules.has(Area::schedules)},
        {QStringLiteral("资料空间"), QStringLiteral("materials"), area == Area::files, Area::files,
         modules.has(Area::files)},
        {QStringLiteral("应用皮肤"), QStringLiteral("tshirt"), area == Area::skins, Area::skins, modules.has(Area::skins)},
    };
    DesktopView& view = m_view;
    for (const Entry& entry : entries) {
        if (!entry.registered)
            continue;
        auto* button = new RailButton(m_view, entry.title, entry.glyph, entry.selected, m_buttons);
        // Copied because the entries are gone by the time a click arrives.
        const Area target = entry.target;
        // Queued because opening an area can lead to a rebuild, which deletes the clicked button
        // at once. The catalogue selection is set before the area opens, so the page starts from
        // it.
        connect(button, &QAbstractButton::clicked, &view, [&view, target] {
            if (target == Area::customize)
                view.setCustomization(CustomizationSelection{CustomizationSelection::Kind::catalog, {}});
            view.openArea(target);
        },
                Qt::QueuedConnection);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    // The account button at the foot, always compact in the rail.
    delete m_account;
    auto* rail = static_cast<QVBoxLayout*>(this->layout());
    // A deleted widget leaves its layout by itself, but the spacer is no QObject and has to be
    // taken out before it is deleted.
    if (m_accountGap) {
        rail->removeItem(m_accountGap);
        delete m_accountGap;
        m_accountGap = nullptr;
    }
    m_account = m_view.makeAccountButton(false, this);
    // Without a button no gap is added either, so the scroll area gets that height.
    if (m_account) {
        m_accountGap = new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Fixed);
        rail->addSpacerItem(m_accountGap);
        rail->addWidget(m_account, 0, Qt::AlignHCenter);
    }
    update();
}

void NavigationRail::paintEvent(QPaintEvent*)
{
    const SkinPalette ink = m_view.ink();
    QPainter painter(this);
    // The line stops 11 points above the bottom: in a chat 700 points high it starts at 54 and is
    // 700 - 54 - 11 = 635 long.
    const int top = m_view.workspace().area() == Area::chat ? 54 : 10;
    // A half-point hairline: one pixel at half the strength.
    painter.fillRect(QRect(width() - 1, top, 1, height() - top - 11), SkinPalette::withAlpha(ink.line, 0.85 * 0.5));
}
