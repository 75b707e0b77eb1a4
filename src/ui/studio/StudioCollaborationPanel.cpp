/*
 * Shows the collaboration modes as rows and, for every mode but single, a seat button whose menu
 * picks the partner model. The mode and the partner live with the host: a click goes through
 * choose() or a menu action to the host's callbacks, and refresh() then throws the body away and
 * builds it anew from what the host reports. Rows report hovering to the panel and read it back
 * when they paint. Because a rebuild deletes the very buttons that asked for it, those signals are
 * connected as queued.
 */
#include "ui/studio/StudioCollaborationPanel.h"

#include "provider/ModelNaming.h"
#include "ui/kit/ButtonText.h"
#include "studio/records/StudioPartner.h"
#include "ui/navigation/ModelVendorLogo.h"
#include "ui/studio/StudioStyle.h"
#include "ui/kit/Icons.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// What a row shows beside the mode's label; the icon is a symbol name and may be empty.
struct ModeText {
    QString icon;
    QString description;
};

ModeText modeText(StudioCollaborationMode mode)
{
    switch (mode) {
    case StudioCollaborationMode::single: return {QStringLiteral("circle"), QStringLiteral("只由主模型完成本轮任务")};
    // No icon name, because ModeRow places a TwinCircles widget for this mode instead.
    case StudioCollaborationMode::smartHarmony: return {{}, QStringLiteral("小事单模秒回，改码自动把关")};
    case StudioCollaborationMode::alwaysHarmony:
        return {QStringLiteral("checkmark.shield"), QStringLiteral("每次交付独立复核，改码最多返修一次")};
    case StudioCollaborationMode::dualDraftOnce:
        return {QStringLiteral("rectangle.split.2x1"), QStringLiteral("仅下一轮生效 · 两份隔离草稿，采纳后落盘")};
    }
    // Reached only by a value that matches none of the cases, which then gets an empty icon and
    // description.
    return {};
}

// Two overlapping circle outlines, 21 x 13.
class TwinCircles : public QWidget {
public:
    explicit TwinCircles(QColor colour) : m_colour(std::move(colour))
    {
        setFixedSize(21, 13);
        // Lets the pointer through to the row beneath, which handles the hover and the click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_colour, 1.35));
        const double d = 12.0;
        // The pair is 2 * 12 - 5 = 19 wide, so in a width of 21 it starts at 1, and the second
        // circle's box starts at 8.
        const double x0 = (width() - (2 * d - 5)) / 2;
        // The inset of 0.7 is just over half the pen's 1.35, which keeps the stroke inside the
        // 12-point box.
        painter.drawEllipse(QRectF(x0 + 0.7, 0.7, d - 1.4, d - 1.4));
        painter.drawEllipse(QRectF(x0 + d - 5 + 0.7, 0.7, d - 1.4, d - 1.4));
    }

private:
    QColor m_colour;
};

// One mode as a clickable row. Whether it is selected is fixed when it is built, so a change of
// mode shows only after the panel's refresh. The hover is kept by the panel, which outlives the
// row, and is looked up there at each paint.
class ModeRow : public QAbstractButton {
public:
    ModeRow(StudioCollaborationMode mode, StudioCollaborationPanel* panel, const SkinPalette& ink, bool selected)
        : m_mode(mode), m_panel(panel), m_ink(ink), m_selected(selected)
    {
        setObjectName(QStringLiteral("StudioMode:") + studiomode::label(mode));
        setAccessibleName(studiomode::label(mode));
        setCheckable(false);
        setFixedHeight(51);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(9, 0, 9, 0);
        row->setSpacing(9);
        const ModeText text = modeText(mode);
        if (mode == StudioCollaborationMode::smartHarmony) {
            row->addWidget(new TwinCircles(ink.text), 0, Qt::AlignVCenter);
        } else {
            QLabel* icon = studiostyle::symbol(text.icon, 15, ink.text);
            // Nearly the width of the TwinCircles, 22 against 21, so the titles of all rows start
            // at about the same place.
            icon->setFixedWidth(22);
            icon->setAlignment(Qt::AlignCenter);
            row->addWidget(icon, 0, Qt::AlignVCenter);
        }
        auto* words = new QVBoxLayout;
        words->setSpacing(3);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        titleRow->addWidget(studiostyle::text(studiomode::label(mode), 13, QFont::Medium, ink.text));
        if (mode == StudioCollaborationMode::smartHarmony) {
            QLabel* badge = studiostyle::text(QStringLiteral("推荐"), 10, QFont::Medium, studiostyle::teal());
            badge->setObjectName(QStringLiteral("StudioModeBadge"));
            titleRow->addWidget(badge);
        }
        titleRow->addStretch(1);
        words->addLayout(titleRow);
        QLabel* description = studiostyle::text(text.description, 11, QFont::Normal, ink.muted);
        description->setWordWrap(true);
        // Room for two wrapped lines: a line spacing of 15 allows 34, which still fits the row's
        // fixed 51 with the title above.
        description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 4);
        words->addWidget(description);
        row->addLayout(words, 1);
        if (selected) {
            QLabel* check = studiostyle::symbol(QStringLiteral("checkmark"), 11, ink.text, true);
            check->setObjectName(QStringLiteral("StudioModeCheck"));
            row->addWidget(check, 0, Qt::AlignVCenter);
        }
    }

    StudioCollaborationMode mode() const { return m_mode; }
    QColor fill() const
    {
        // Selection comes before hovering, so the current mode looks the same under the pointer.
        if (m_selected)
            return m_ink.panel;
        if (m_panel->hovered() == m_mode)
            return studiostyle::hover(m_ink);
        return Qt::transparent;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        studiostyle::roundedCard(painter, QRectF(rect()), 10, fill(), m_selected ? m_ink.line : QColor(Qt::transparent), 0.75);
    }
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        m_panel->setHovered(m_mode);
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        // Clears the hover only while it is still this row's, so that a late leave cannot wipe out
        // what another row has set.
        if (m_panel->hovered() == m_mode)
            m_panel->setHovered(std::nullopt);
    }

private:
    StudioCollaborationMode m_mode;
    StudioCollaborationPanel* m_panel;
    SkinPalette m_ink;
    bool m_selected;
};

// In menu and button texts a single ampersand marks a shortcut letter; doubling it shows the
// character itself, so "A&B" is passed on as "A&&B".
QString menuText(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

}  // namespace

StudioCollaborationPanel::StudioCollaborationPanel(Host host, QList<ModelChoice> choices, std::function<void()> close,
                                                   SkinPalette ink, QWidget* parent)
    : QFrame(parent), m_host(std::move(host)), m_choices(std::move(choices)), m_close(std::move(close)), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("StudioCollaborationPanel"));
    setFocusPolicy(Qt::StrongFocus);
    // The layout has to exist before refresh(), which adds the body to it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    refresh();
}

QString StudioCollaborationPanel::choiceTitle(const ModelChoice& choice)
{
    return modelnaming::displayName(choice) + QStringLiteral(" · ") + choice.connection.name;
}

QRect StudioCollaborationPanel::placement(const QRect& anchor, int overlayWidth, int height)
{
    const int w = width(overlayWidth);
    // The right-hand limit is applied last and wins. An anchor at left 600 and top 500 in an
    // overlay 800 wide gives a width of 310 and an x of 482; the panel's lower edge is at 494.
    const int x = qMin(qMax(anchor.left(), 8), overlayWidth - w - 8);
    const int bottom = anchor.top() - 6;
    return QRect(x, bottom - height, w, height);
}

std::optional<ModelChoice> StudioCollaborationPanel::partner() const
{
    const std::optional<ModelChoice> author = m_host.author ? m_host.author() : std::nullopt;
    // A partner is chosen in relation to the author, so without an author or a collaboration to
    // read there is none.
    if (!author || !m_host.collaboration)
        return std::nullopt;
    return studiopartner::partner(m_host.collaboration(), *author, m_choices);
}

void StudioCollaborationPanel::setChoices(QList<ModelChoice> choices)
{
    m_choices = std::move(choices);
    refresh();
}

// The button returned is valid until the next refresh(), which deletes all rows; null when no row
// has the mode.
QAbstractButton* StudioCollaborationPanel::row(StudioCollaborationMode mode) const
{
    // refresh() is the one place that fills m_rows, and it adds nothing but ModeRow objects, which
    // is what makes the static_cast valid.
    for (QAbstractButton* r : m_rows)
        if (static_cast<ModeRow*>(r)->mode() == mode)
            return r;
    return nullptr;
}

QColor StudioCollaborationPanel::rowFill(StudioCollaborationMode mode) const
{
    const QAbstractButton* r = row(mode);
    // A missing row gives an invalid colour, which differs from the transparent fill of an idle
    // row.
    return r ? static_cast<const ModeRow*>(r)->fill() : QColor();
}

void StudioCollaborationPanel::setHovered(std::optional<StudioCollaborationMode> mode)
{
    m_hovered = mode;
    // Each row works out its fill from m_hovered, so both the row that lost the hover and the one
    // that gained it need a repaint.
    for (QAbstractButton* r : m_rows)
        r->update();
}

void StudioCollaborationPanel::choose(StudioCollaborationMode mode)
{
    if (m_host.setMode)
        m_host.setMode(mode);
    // partner() reads the collaboration from the host again, so this check has to come after
    // setMode to judge the new mode. When no partner is found, the explicit choice is cleared.
    if (mode == StudioCollaborationMode::smartHarmony && !partner() && m_host.choosePartner)
        m_host.choosePartner(std::nullopt);
    refresh();
}

void StudioCollaborationPanel::refresh()
{
    // Deletes the rows, the seat and its menu at once, so this must not run inside a signal that
    // one of them is still sending. On the first call m_body is null and the delete does nothing.
    // The pointers to the old children are reset or replaced below.
    delete m_body;
    m_rows.clear();
    m_seat = nullptr;
    m_seatTitle = nullptr;
    m_body = new QWidget(this);
    layout()->addWidget(m_body);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(9, 9, 9, 9);
    column->setSpacing(3);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 8, 8, 8);
    header->addWidget(studiostyle::text(QStringLiteral("选择协作方式"), 14, QFont::DemiBold, m_ink.text));
    header->addStretch(1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("StudioCollaborationClose"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setAutoRaise(true);
    close->setIcon(icons::icon(QStringLiteral("xmark"), 12, m_ink.muted));
    close->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    m_closeButton = close;
    header->addWidget(close);
    column->addLayout(header);
    // Without a collaboration callback the panel shows the single mode and therefore no seat.
    const StudioCollaborationMode current =
        m_host.collaboration ? m_host.collaboration().mode : StudioCollaborationMode::single;
    for (StudioCollaborationMode mode : studiomode::allCases()) {
        auto* r = new ModeRow(mode, this, m_ink, mode == current);
        // Queued, because choose() ends in refresh(), which deletes this row; a direct call would
        // destroy the button while it is still handling its click.
        connect(r, &QAbstractButton::clicked, this, [this, mode] { choose(mode); }, Qt::QueuedConnection);
        column->addWidget(r);
        m_rows.append(r);
    }
    // In the single mode this block is skipped, and seat() and seatTitle() stay null.
    if (current != StudioCollaborationMode::single) {
        auto* divider = new QFrame;
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background:%1;").arg(m_ink.line.name()));
        column->addSpacing(5);
        column->addWidget(divider);
        column->addSpacing(5);
        // Must be made before buildSeat, which puts this label into its row.
        m_seatTitle = studiostyle::text(
            current == StudioCollaborationMode::dualDraftOnce ? QStringLiteral("B 稿模型") : QStringLiteral("搭档模型"), 12,
            QFont::Normal, m_ink.muted);
        buildSeat(column);
    }
    // A child added to a parent that is already visible stays hidden until it is shown, as happens
    // on every rebuild while the panel is open.
    m_body->show();
    adjustSize();
}

void StudioCollaborationPanel::buildSeat(QVBoxLayout* column)
{
    const QString automatic = QStringLiteral("自动分配 · 异构模型");
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    row->addWidget(m_seatTitle);
    row->addStretch(1);
    row->addSpacing(2);
    m_seat = new QToolButton;
    m_seat->setObjectName(QStringLiteral("StudioPartnerSeat"));
    m_seat->setPopupMode(QToolButton::InstantPopup);
    m_seat->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_seat->setFixedHeight(25);
    m_seat->setMaximumWidth(220);
    m_seat->setStyleSheet(QStringLiteral("QToolButton{background:%1;color:%2;border:none;border-radius:12px;padding:0 8px;font-size:12px;}")
                              .arg(m_ink.panel.name(), m_ink.text.name()));
    // Shows the partner that would be used now, whether or not it was picked explicitly; the
    // automatic label stands in when there is none.
    const std::optional<ModelChoice> selection = partner();
    QString label = selection ? modelnaming::displayName(*selection) : automatic;
    if (selection)
        m_seat->setIcon(QIcon(modelvendorlogo::pixmap(selection, 14, m_ink)));
    m_seat->setIconSize(QSize(14, 14));
    // Keeps the whole name, as the visible text may be shortened to 170 pixels.
    m_seat->setProperty("fullText", label);
    // Shortened first and escaped afterwards, so that doubled ampersands neither count towards the
    // width nor get cut apart.
    m_seat->setText(menuText(m_seat->fontMetrics().elidedText(label, Qt::ElideMiddle, 170)));
    auto* menu = new QMenu(m_seat);
    QAction* autoItem = menu->addAction(menuText(automatic));
    // Queued for the same reason as the rows: the menu belongs to the seat, which refresh()
    // deletes.
    connect(autoItem, &QAction::triggered, this, [this] {
        if (m_host.choosePartner)
            m_host.choosePartner(std::nullopt);
        refresh();
    }, Qt::QueuedConnection);
    menu->addSeparator();
    for (const ModelChoice& choice : m_choices) {
        QAction* item = menu->addAction(buttontext::menuEntry(choiceTitle(choice), Qt::ElideMiddle));
        // The choice is captured by value, since m_choices can be replaced before the queued
        // handler runs.
        connect(item, &QAction::triggered, this, [this, choice] {
            if (m_host.choosePartner)
                m_host.choosePartner(choice);
            refresh();
        }, Qt::QueuedConnection);
    }
    m_seat->setMenu(menu);
    row->addWidget(m_seat);
    column->addLayout(row);
}

void StudioCollaborationPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_close)
            m_close();
        // Returning without passing the event on keeps Escape from reaching the parent layer,
        // which would call the close callback a second time.
        return;
    }
    QFrame::keyPressEvent(event);
}

void StudioCollaborationPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    studiostyle::roundedCard(painter, QRectF(rect()), 16, studiostyle::card(m_ink), m_ink.line, 0.8);
}
