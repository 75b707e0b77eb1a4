/*
 * Draws the role list with its header and search field, and turns clicks and typing into calls on
 * the callbacks it was given. The constructor builds the fixed parts once and then fills the list,
 * and each edit of the search text stores the new query, reports it and fills the list again. The
 * rows are built from the roles that pass the filter and carry a copy of their role's id for the
 * click. Whether the search field has the focus is kept outside the instances, so a new sidebar
 * can take it over from the one before.
 */
#include "ui/roles/RoleSidebar.h"
#include "ui/kit/PlainText.h"

#include "roles/records/RoleList.h"
#include "ui/roles/RoleAvatar.h"
#include "ui/kit/Icons.h"
#include "ui/kit/WindowTitleDragArea.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The search keeps its focus across the sidebar's rebuilds.
bool searchFocused = false;

// Writes the colour as #AARRGGBB, which style sheets accept, so transparency survives: black at
// alpha 128 becomes "#80000000".
QString css(const QColor& colour)
{
    return colour.name(QColor::HexArgb);
}

// One line of text cut with an ellipsis to whatever width the row gives it.
class ElidingLabel : public QLabel {
public:
    // Starts with no text; the first resize, when the width is known, fills it in.
    ElidingLabel(QString text, QWidget* parent) : QLabel(parent), m_full(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        // Ignored keeps the text's own width out of the layout's sums, so a long name can't force
        // the row wider than the column.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(plaintext::toolTip(m_full));
    }
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // The cut is made from m_full and not from the label's current text, so letters lost in a
        // narrow row come back when it widens.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// One role: avatar, name and a second line, the whole row a button.
class RoleRow : public QWidget {
public:
    RoleRow(const GPTProfile& role, const std::optional<RolePortraits>& portraits, bool selected, const SkinPalette& ink,
            std::function<void()> clicked, QWidget* parent)
        : QWidget(parent), m_selected(selected), m_ink(ink), m_clicked(std::move(clicked))
    {
        setObjectName(QStringLiteral("RoleRow"));
        setAccessibleName(role.name);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(7, 7, 7, 7);
        layout->setSpacing(9);
        layout->addWidget(new RoleAvatar(role, portraits, 36, this), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* name = new ElidingLabel(role.name, this);
        name->setObjectName(QStringLiteral("RoleRowName"));
        QFont nameFont = name->font();
        nameFont.setWeight(QFont::DemiBold);
        name->setFont(nameFont);
        texts->addWidget(name);
        // The instructions stand in for an empty summary, and just the first line is taken:
        // "Translator\nBe brief" shows "Translator". A text that starts with a line break gives an
        // empty second line.
        const QString line = (role.summary.isEmpty() ? role.instructions : role.summary).section(QLatin1Char('\n'), 0, 0);
        auto* second = new ElidingLabel(line, this);
        second->setObjectName(QStringLiteral("RoleRowDetail"));
        QFont detailFont = second->font();
        detailFont.setPixelSize(11);
        second->setFont(detailFont);
        QPalette palette = second->palette();
        palette.setColor(QPalette::WindowText, ink.muted);
        second->setPalette(palette);
        texts->addWidget(second);
        // The stretch gives the texts all the width the avatar leaves, and that width decides
        // where they are cut.
        layout->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // An unselected row paints nothing, so the sidebar's own background shows through.
        if (!m_selected)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(shape, m_ink.selected);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release and checks that the pointer is still over the row, so a press can be
        // called off by dragging away before letting go. Other buttons are ignored, and so is a
        // row without a callback.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_clicked)
            m_clicked();
    }

private:
    bool m_selected;
    SkinPalette m_ink;
    std::function<void()> m_clicked;
};

// The tip doubles as the accessible name, because the button shows an icon and no text.
QToolButton* headerButton(const QString& symbol, const QString& tip, const QColor& colour, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icons::icon(symbol, 14, colour));
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(28, 28);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

// The list is filled last, since rebuildList needs m_list and its parent widget to be in place.
RoleSidebar::RoleSidebar(Inputs inputs, Actions actions, QWidget* parent)
    : QWidget(parent), m_in(std::move(inputs)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("RoleSidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new WindowTitleDragArea(this);
    header->setFixedHeight(45);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 8, 0);
    auto* title = new QLabel(QStringLiteral("机器人"), header);
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, m_in.ink.text);
    title->setPalette(titlePalette);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    m_newGroup = headerButton(QStringLiteral("person.2.badge.plus"), QStringLiteral("新建群聊"), m_in.ink.text, header);
    m_newGroup->setObjectName(QStringLiteral("RoleNewGroup"));
    // Depends on all the roles and not on the filtered ones, so a search without matches leaves
    // the button usable. It is set once here, from the roles passed in.
    m_newGroup->setEnabled(!m_in.profiles.isEmpty());
    connect(m_newGroup, &QToolButton::clicked, this, [this] { if (m_actions.createGroup) m_actions.createGroup(); });
    headerRow->addWidget(m_newGroup);
    auto* newRole = headerButton(QStringLiteral("plus"), QStringLiteral("新建角色"), m_in.ink.text, header);
    newRole->setObjectName(QStringLiteral("RoleNew"));
    connect(newRole, &QToolButton::clicked, this, [this] { if (m_actions.create) m_actions.create(); });
    headerRow->addWidget(newRole);
    layout->addWidget(header);

    auto* searchOuter = new QWidget(this);
    auto* outer = new QHBoxLayout(searchOuter);
    outer->setContentsMargins(10, 0, 10, 8);
    auto* searchBox = new QWidget(searchOuter);
    searchBox->setObjectName(QStringLiteral("RoleSearchBox"));
    searchBox->setFixedHeight(29);
    searchBox->setAttribute(Qt::WA_StyledBackground);
    searchBox->setStyleSheet(QStringLiteral("#RoleSearchBox { background: %1; border: 0.5px solid %2; border-radius: 6px; }")
                                 .arg(css(m_in.ink.surface), css(m_in.ink.line)));
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 0, 8, 0);
    searchRow->setSpacing(6);
    auto* glass = new QLabel(searchBox);
    glass->setPixmap(icons::pixmap(QStringLiteral("magnifyingglass"), 12, m_in.ink.muted, devicePixelRatioF()));
    searchRow->addWidget(glass);
    m_search = new QLineEdit(m_in.query, searchBox);
    m_search->setObjectName(QStringLiteral("RoleSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索角色"));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    QFont searchFont = m_search->font();
    searchFont.setPixelSize(12);
    m_search->setFont(searchFont);
    searchRow->addWidget(m_search, 1);
    outer->addWidget(searchBox);
    layout->addWidget(searchOuter);
    // textEdited fires for the user's typing and not for setText, so text set by code doesn't come
    // back as a new query. The query is stored before rebuildList runs, because listed() reads it
    // from m_in. The search field lies outside m_list and so keeps its focus and cursor while the
    // rows are replaced.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_in.query = text;
        if (m_actions.setQuery)
            m_actions.setQuery(text);
        rebuildList();
    });
    // Puts the cursor at the end of the text, so typing goes on where it stopped when the sidebar
    // was replaced in the middle of a search.
    if (searchFocused) {
        m_search->setFocus();
        m_search->setCursorPosition(int(m_search->text().size()));
    }
    // The field is the connection's context object, so the connection ends with it and the
    // captured pointer isn't used after that.
    connect(qApp, &QApplication::focusChanged, m_search, [search = m_search](QWidget*, QWidget* now) {
        searchFocused = now == search;
    });

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("RoleList"));
    // The column follows the viewport's width, which resizes the rows and makes their labels cut
    // the text anew. This is what lets the horizontal scroll bar stay off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget(scroll);
    column->setAutoFillBackground(false);
    m_list = new QVBoxLayout(column);
    m_list->setContentsMargins(8, 0, 8, 8);
    m_list->setSpacing(3);
    m_list->setAlignment(Qt::AlignTop);
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);
    rebuildList();
}

// Filters on each call from the current inputs, so the answer matches the query as soon as
// m_in.query has changed.
QList<GPTProfile> RoleSidebar::listed() const
{
    return rolelist::filtered(m_in.profiles, m_in.query);
}

void RoleSidebar::rebuildList()
{
    // deleteLater waits for the event loop, so each old row is first hidden and detached;
    // otherwise it could still show beneath the new ones for a moment. The layout gives up an item
    // once it is taken, so the item is deleted by hand.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const QList<GPTProfile> roles = listed();
    QWidget* column = m_list->parentWidget();
    for (const GPTProfile& role : roles) {
        const QUuid id = role.id;
        // The id is captured by value, as role refers into a list that ends with this function.
        // With no selection the comparison is false for each row, and none is highlighted.
        m_list->addWidget(new RoleRow(role, m_in.portraits, m_in.selection == id, m_in.ink, [this, id] {
            if (m_actions.select)
                m_actions.select(id);
        }, column));
    }
    // Also reached when there are no roles at all, so the same text covers both an empty list and
    // a search without matches.
    if (roles.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("没有匹配的角色"), column);
        none->setObjectName(QStringLiteral("RoleNoMatch"));
        none->setContentsMargins(8, 8, 8, 8);
        QPalette palette = none->palette();
        palette.setColor(QPalette::WindowText, m_in.ink.muted);
        none->setPalette(palette);
        m_list->addWidget(none);
    }
}

void RoleSidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_in.ink.sidebar);
}
