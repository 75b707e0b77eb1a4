/*
 * Shows recorded runs as a scrolling column of cards. rebuild() clears the column, remembers the
 * filter and skin it draws with, and fills it again from the workspace's history. History changes
 * and relevant window state changes go through rebuildWhenShown(), which puts the work off while
 * the page is hidden; showEvent() then catches up. Cards come from makeCard(), called by the lazy
 * list for each index it needs.
 */
#include "ui/chat/TaskListPage.h"
#include "ui/kit/PlainText.h"

#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "ui/chat/TaskListHost.h"
#include "ui/chat/TaskListRules.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Icons.h"
#include "ui/kit/LazyRows.h"
#include "ui/kit/ModuleRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The caption and the smaller caption of the card's second and third lines.
constexpr int captionPx = 11;
constexpr int caption2Px = 10;

// Writes the alpha first, as #AARRGGBB, so translucent skin colours survive in style sheets:
// opaque white becomes #ffffffff.
QString css(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

}  // namespace

TaskListPage::TaskListPage(TaskListHost& host, QWidget* parent) : QScrollArea(parent), m_host(host)
{
    setObjectName(QStringLiteral("TaskListPage"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget(holder);
    // On a wide window the column stops at 780 pixels and sits in the middle; its margins of 18 on
    // each side leave at most 744 for a card.
    m_column->setMaximumWidth(780);
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(18, 18, 18, 18);
    m_layout->setSpacing(10);
    m_layout->setAlignment(Qt::AlignTop);
    centre->addWidget(m_column);
    setWidget(holder);
    connect(&host.workspace(), &Workspace::historyChanged, this, &TaskListPage::rebuildWhenShown);
    // The window's state changes often (hovers, the composer); only the filter and the skin change the list.
    host.onStateChanged(this, [this] {
        if (m_host.taskFilter() != m_filter || !(m_host.ink() == m_ink))
            rebuildWhenShown();
    });
    // Called directly, since the page is not visible yet and rebuildWhenShown() would just mark it
    // stale.
    rebuild();
}

void TaskListPage::rebuildWhenShown()
{
    // Many changes while hidden add up to a single rebuild at the next show.
    if (isVisible())
        rebuild();
    else
        m_stale = true;
}

void TaskListPage::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (m_stale)
        rebuild();
}

void TaskListPage::registerModule(ModuleRegistry& modules)
{
    if (!modules.has(Area::tasks))
        modules.add(Area::tasks, [](ModuleHost& host, QWidget* parent) -> QWidget* {
            // A host that does not offer TaskListHost gets no page, as there would be no filter to
            // read.
            auto* own = host.as<TaskListHost>();
            return own ? new TaskListPage(*own, parent) : nullptr;
        });
}

void TaskListPage::rebuild()
{
    // takeAt() hands over the layout item but not its widget, so both are disposed of. Deferring
    // the widget's deletion lets a card's button finish its click if that click leads to a
    // rebuild.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_stale = false;
    // Filter and skin are kept as drawn; the state handler in the constructor compares the host's
    // current values with them.
    m_filter = m_host.taskFilter();
    m_ink = m_host.ink();
    const SkinPalette& ink = m_ink;
    auto* heading = new QLabel(tasklist::heading(m_filter), m_column);
    heading->setObjectName(QStringLiteral("TaskListHeading"));
    QFont font = heading->font();
    font.setPixelSize(24);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    heading->setContentsMargins(0, 0, 0, 12);
    m_layout->addWidget(heading);
    // The lazy list's callback holds its own copy of this list. Its indexes therefore stay valid
    // if the history changes before the next rebuild.
    const QList<Run> runs = tasklist::runs(m_host.workspace().history().runs, m_filter);
    if (runs.isEmpty()) {
        auto* empty = new QLabel(QStringLiteral("暂无任务记录"), m_column);
        empty->setObjectName(QStringLiteral("TaskListEmpty"));
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(css(ink.muted)));
        m_layout->addWidget(empty);
        return;
    }
    // Only the cards in sight are built: a history of thousands of runs costs a screenful.
    auto* cards = new LazyRows(int(runs.size()), m_layout->spacing(),
                               [this, runs](int index, QWidget* parent) { return makeCard(runs.at(index), parent); },
                               m_column);
    cards->setObjectName(QStringLiteral("TaskCards"));
    m_layout->addWidget(cards);
}

QWidget* TaskListPage::makeCard(const Run& run, QWidget* parent)
{
    const SkinPalette& ink = m_ink;
    auto* card = new QFrame(parent);
    // The run's id makes the name unique, and the "#name" selector below keeps the border and
    // background off the labels inside. Braces around the id would break the style sheet's syntax.
    card->setObjectName(QStringLiteral("TaskCard-") + run.id.toString(QUuid::WithoutBraces).toUpper());
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 9px; }")
                            .arg(card->objectName(),
                                 css(ink.isClassic() ? QColor(Qt::white) : SkinPalette::withAlpha(ink.surface, 0.75)),
                                 css(ink.line)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(7);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    auto* symbol = new QLabel(card);
    symbol->setObjectName(QStringLiteral("TaskSymbol"));
    // The pixmap is asked for at the screen's pixel ratio, so the symbol stays sharp on dense
    // displays.
    symbol->setPixmap(icons::pixmap(QStringLiteral("square.3.layers.3d"), 14, ink.text, devicePixelRatioF(), true));
    first->addWidget(symbol);
    // A long title is cut with "…" instead of widening the card past the page.
    auto* title = new ElidedLabel(run.title, Qt::ElideRight, card);
    title->setObjectName(QStringLiteral("TaskTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    // The title alone has a stretch, so it takes the spare width and pushes status and button to
    // the right edge.
    first->addWidget(title, 1);
    auto* status = plaintext::label(run.status, card);
    status->setObjectName(QStringLiteral("TaskStatus"));
    status->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 600;")
                              .arg(css(tasklist::accentStatus(run.status) ? ink.accent : ink.muted))
                              .arg(captionPx));
    first->addWidget(status);
    auto* open = new QPushButton(tasklist::buttonTitle(run.status), card);
    open->setObjectName(QStringLiteral("TaskOpen"));
    Workspace* workspace = &m_host.workspace();
    // The click handler keeps the conversation's id rather than a reference to run, which need not
    // outlive this call.
    const QUuid conversation = run.conversation;
    connect(open, &QPushButton::clicked, this, [workspace, conversation] {
        ConversationActions::of(*workspace).select(conversation);
    });
    first->addWidget(open);
    column->addLayout(first);
    // A run without steps gets no line here, and last() must not be called on an empty list.
    if (!run.steps.isEmpty()) {
        auto* step = plaintext::label(run.steps.last(), card);
        step->setObjectName(QStringLiteral("TaskLastStep"));
        step->setWordWrap(true);
        QFont stepFont = step->font();
        stepFont.setPixelSize(captionPx);
        step->setFont(stepFont);
        // Caps the wrapped step at two lines plus 2 pixels: a line spacing of 15 gives 32. The
        // font has to be set before this, because the metrics come from it.
        step->setMaximumHeight(step->fontMetrics().lineSpacing() * 2 + 2);
        step->setStyleSheet(QStringLiteral("color: %1;").arg(css(ink.muted)));
        column->addWidget(step);
    }
    // Converted to local time before formatting, so the card shows the user's clock.
    auto* time = new QLabel(QLocale().toString(run.created.toDateTime().toLocalTime(), QStringLiteral("MMM d HH:mm")), card);
    time->setObjectName(QStringLiteral("TaskTime"));
    time->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(css(ink.muted)).arg(caption2Px));
    column->addWidget(time);
    return card;
}
