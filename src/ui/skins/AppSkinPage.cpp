/*
 * Shows a filterable gallery of skins in a scroll area and applies the one whose card is pressed.
 * The page reaches the selection and the catalog through a Binding of functions, falling back to
 * defaults where one is unset. Outside changes enter through refresh(), which compares both with
 * what was last drawn, recolours the lasting widgets, then rebuilds toolbar and results. Category,
 * query and width changes skip the recolouring and call just the rebuild methods they need. Those
 * methods discard their old children and create new ones, except for the search box, which is kept
 * and moved between toolbar layouts.
 */
#include "ui/skins/AppSkinPage.h"

#include "base/Text.h"
#include "skins/SkinCatalog.h"
#include "store/Workspace.h"
#include "ui/skins/SkinPreview.h"
#include "ui/kit/InterfaceSettings.h"
#include "ui/kit/ModuleRegistry.h"
#include "ui/skins/SkinsHost.h"
#include "ui/kit/Icons.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/SkinPalette.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Cards are laid out within columnWidth and padding is added on both sides, so the column may grow
// to 580 + 2 * 32 = 644 pixels.
constexpr int columnWidth = 580;
constexpr int padding = 32;
constexpr int searchWidth = 210;

// HexArgb keeps the alpha channel, which the default name() drops: QColor(0, 0, 0, 20) becomes
// #14000000, a form style sheets accept.
QString css(const QColor& colour)
{
    return colour.name(QColor::HexArgb);
}

// Size and weight go through the font and the colour through a style sheet, so refresh() can
// recolour a label later by replacing the sheet alone. The plain text format keeps markup in the
// content from being interpreted.
QLabel* styledLabel(const QString& content, int pixelSize, QFont::Weight weight, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(colour)));
    return label;
}

// A card: the preview and a title row on a rounded fill; pressing it selects the skin.
class SkinCard : public QPushButton {
public:
    // Builds the card for one fixed state: selected decides the check mark and the fill and is not
    // updated afterwards, so a change of selection needs new cards.
    SkinCard(const AppSkin& skin, bool selected, const SkinPalette& ink, QWidget* parent)
        : QPushButton(parent), m_selected(selected), m_ink(ink)
    {
        setObjectName(QStringLiteral("SkinCard"));
        setProperty("skinID", skin.id());
        setAccessibleName(skin.title());
        setCheckable(true);
        setChecked(selected);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFixedWidth(AppSkinPage::cardWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(5, 5, 5, 7);
        column->setSpacing(6);
        column->addWidget(new SkinPreview(skin, this));
        auto* row = new QHBoxLayout;
        row->setContentsMargins(2, 0, 2, 0);
        // A generated skin's title is the model's: cut with "…" within the card.
        auto* title = new ElidedLabel(skin.title(), Qt::ElideRight, this);
        title->setObjectName(QStringLiteral("SkinCardTitle"));
        title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QFont font = title->font();
        font.setPixelSize(13);
        font.setWeight(QFont::Medium);
        title->setFont(font);
        title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(ink.text)));
        // Lets presses on the title reach the button beneath; the check mark below needs the same.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(title);
        row->addStretch(1);
        if (selected) {
            auto* check = new QLabel(this);
            check->setObjectName(QStringLiteral("SkinCardCheck"));
            check->setPixmap(icons::pixmap(QStringLiteral("checkmark.circle.fill"), 14, ink.accent, devicePixelRatioF()));
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(check);
        }
        column->addLayout(row);
        // A button does not size itself by its layout.
        setFixedHeight(column->sizeHint().height());
    }

    QColor fill() const { return m_selected ? m_ink.selected : (m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface); }

protected:
    // Replaces the push button's own painting, so its checked state has no look of its own here:
    // the fill follows m_selected, and a click shows once the page has built new cards.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half of the 0.6 hairline falls outside the path it follows, so an inset of 0.3 keeps the
        // whole stroke within the widget.
        const QRectF area = QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3);
        painter.setBrush(fill());
        if (m_selected) {
            painter.setPen(Qt::NoPen);
        } else {
            QPen hairline(m_ink.line);
            hairline.setWidthF(0.6);
            painter.setPen(hairline);
        }
        painter.drawRoundedRect(area, 11, 11);
    }

private:
    bool m_selected;
    SkinPalette m_ink;
};

}  // namespace

// Creates the widgets that last as long as the page. Palette colours, category buttons and cards
// come from the refresh() at the end.
AppSkinPage::AppSkinPage(Binding binding, QWidget* parent) : QScrollArea(parent), m_binding(std::move(binding))
{
    setObjectName(QStringLiteral("AppSkinPage"));
    setAccessibleName(QStringLiteral("AppSkinPage"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("AppSkinPageHolder"));
    auto* outer = new QHBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget(holder);
    m_column->setMaximumWidth(columnWidth + 2 * padding);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(22);
    column->setAlignment(Qt::AlignTop);
    outer->addWidget(m_column, 0, Qt::AlignLeft | Qt::AlignTop);
    outer->addStretch(1);

    auto* header = new QWidget(m_column);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(8);
    m_title = styledLabel(QStringLiteral("应用皮肤"), 26, QFont::Bold, Qt::black, header);
    m_subtitle = styledLabel(QStringLiteral("点击皮肤即可换上，也可以在聊天中说“帮我生成一套星空主题皮肤”。"), 13,
                      QFont::Normal, Qt::gray, header);
    m_subtitle->setWordWrap(true);
    headerColumn->addWidget(m_title);
    headerColumn->addWidget(m_subtitle);
    column->addWidget(header);

    m_toolbar = new QWidget(m_column);
    column->addWidget(m_toolbar);
    // Has no parent until rebuildToolbar(), reached through refresh() below, puts it into
    // m_toolbar, which then owns it.
    m_search = new QWidget;
    m_search->setObjectName(QStringLiteral("SkinSearch"));
    m_search->setFixedHeight(31);
    auto* searchRow = new QHBoxLayout(m_search);
    searchRow->setContentsMargins(9, 0, 7, 0);
    searchRow->setSpacing(7);
    m_glass = new QLabel(m_search);
    searchRow->addWidget(m_glass);
    m_field = new QLineEdit(m_search);
    m_field->setObjectName(QStringLiteral("SkinSearchField"));
    m_field->setPlaceholderText(QStringLiteral("搜索皮肤"));
    m_field->setAccessibleName(QStringLiteral("搜索皮肤"));
    m_field->setFrame(false);
    searchRow->addWidget(m_field, 1);
    m_clear = new QToolButton(m_search);
    m_clear->setObjectName(QStringLiteral("SkinSearchClear"));
    m_clear->setToolTip(QStringLiteral("清除搜索"));
    m_clear->setAccessibleName(QStringLiteral("清除搜索"));
    m_clear->setAutoRaise(true);
    searchRow->addWidget(m_clear);
    // setQuery() and the show-all button store m_query before they change the field, so the signal
    // they cause ends at this comparison. Real typing rebuilds only the results and leaves the
    // toolbar, with the field being typed in, alone.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& typed) {
        if (typed == m_query)
            return;
        m_query = typed;
        rebuildResults();
    });
    connect(m_clear, &QToolButton::clicked, this, [this] { setQuery(QString()); });

    m_results = new QWidget(m_column);
    m_results->setObjectName(QStringLiteral("SkinResults"));
    column->addWidget(m_results);
    setWidget(holder);
    // Must come last: it reads widget() and styles the labels, the search parts and the containers
    // created above.
    refresh();
}

// The functions capture host by reference, so it must outlive any page that uses the Binding. Each
// call asks the host anew; nothing is cached here.
AppSkinPage::Binding AppSkinPage::binding(SkinsHost& host)
{
    return Binding{[&host] { return host.skin(); }, [&host](const AppSkin& skin) { host.setSkin(skin); },
                   [&host] { return host.skinCatalog(); }};
}

// Adds the page factory once; a later call finds the area taken and leaves the first entry in
// place. The factory yields nullptr when the module host does not provide a SkinsHost.
void AppSkinPage::registerModule(ModuleRegistry& modules)
{
    if (modules.has(Area::skins))
        return;
    modules.add(Area::skins, [](ModuleHost& host, QWidget* parent) -> QWidget* {
        auto* own = host.as<SkinsHost>();
        if (!own)
            return nullptr;
        auto* page = new AppSkinPage(binding(*own), parent);
        // A skin chosen elsewhere (a chat turn, the settings) or a new generated one.
        connect(&host.settings(), &InterfaceSettings::changed, page, &AppSkinPage::refresh);
        // With page as the receiver, both connections end when it is destroyed. A signal that
        // altered neither selection nor catalog costs just the comparison in refresh().
        connect(&host.workspace(), &Workspace::historyChanged, page, &AppSkinPage::refresh);
        return page;
    });
}

// An empty optional means no category filter. An equal value returns early without touching the
// toolbar, which is why the button handler rebuilds it itself.
void AppSkinPage::setCategory(std::optional<SkinCategory> category)
{
    if (category == m_category)
        return;
    m_category = category;
    rebuildToolbar();
    rebuildResults();
}

// Storing the query before setText() makes the textChanged handler see equal strings and return,
// so the results are rebuilt once, at the end. The early exit needs both m_query and the field to
// match already.
void AppSkinPage::setQuery(const QString& query)
{
    if (query == m_query && m_field->text() == query)
        return;
    m_query = query;
    m_field->setText(query);
    rebuildResults();
}

// A row of n cards takes n * cardWidth + (n - 1) * cardSpacing, hence the one spacing added before
// dividing. The width is capped: a viewport of 700 leaves 636 and counts as 580, one of 500 leaves
// 436. The result is at least 1, so rebuildResults() can divide by it.
int AppSkinPage::columns() const
{
    const int available = std::min(columnWidth, std::max(0, viewport()->width() - 2 * padding));
    return std::max(1, (available + cardSpacing) / (cardWidth + cardSpacing));
}

void AppSkinPage::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // The limit below is 300 + 12 + 210 = 522. With 64 of padding, a viewport of 585 is narrow and
    // one of 586 is wide.
    const int available = std::max(0, viewport()->width() - 2 * padding);
    // The wide toolbar needs the five buttons and the search box on one row.
    const bool narrow = available < 300 + 12 + searchWidth;
    // Comparing with the stored state avoids a rebuild at each pixel of a drag. m_narrow is set
    // first because rebuildToolbar() picks its layout from it.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        rebuildToolbar();
    }
    if (columns() != m_columns)
        rebuildResults();
}

void AppSkinPage::refresh()
{
    const AppSkin selection = m_binding.selection ? m_binding.selection() : AppSkin();
    const QList<AppSkin> catalog = m_binding.catalog ? m_binding.catalog() : AppSkin::allCases();
    // One card press can lead here twice, through a host signal and through the click handler; the
    // second pass finds nothing new and keeps the cards just built.
    if (m_drawnSelection == selection && m_drawnCatalog == catalog)
        return;
    m_drawnSelection = selection;
    m_drawnCatalog = catalog;
    const SkinPalette ink = SkinPalette::of(selection);
    // The plain skins paint their surface; the others let the window's picture through.
    const QString background = ink.plain ? css(ink.surface) : QStringLiteral("transparent");
    // The id selectors keep each background on its own widget; a bare rule would reach the
    // children too.
    widget()->setStyleSheet(QStringLiteral("#AppSkinPageHolder { background: %1; }").arg(background));
    setStyleSheet(QStringLiteral("QScrollArea#AppSkinPage { background: %1; border: none; }").arg(background));
    // A viewport that fills itself would cover the window's picture that the transparent skins let
    // through.
    viewport()->setAutoFillBackground(false);
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(ink.text)));
    m_subtitle->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(ink.muted)));
    m_glass->setPixmap(icons::pixmap(QStringLiteral("magnifyingglass"), 13, ink.muted, devicePixelRatioF()));
    m_clear->setIcon(icons::icon(QStringLiteral("xmark.circle.fill"), 13, ink.muted));
    m_search->setStyleSheet(QStringLiteral("#SkinSearch { border: 1px solid %1; border-radius: 8px; background: transparent; }"
                                           "QLineEdit { background: transparent; color: %2; font-size: 13px; }")
                                .arg(css(ink.line), css(ink.text)));
    rebuildToolbar();
    rebuildResults();
}

// Lays the toolbar out again for the current category and m_narrow, reusing m_search with its
// text. The old buttons go by deleteLater() because this can run inside the clicked signal of one
// of them.
void AppSkinPage::rebuildToolbar()
{
    const SkinPalette ink = SkinPalette::of(m_binding.selection ? m_binding.selection() : AppSkin());
    // Detached first, or the loop below would schedule the search box for deletion with the
    // toolbar's other children.
    m_search->setParent(nullptr);
    for (QPushButton* button : m_categoryButtons)
        button->deleteLater();
    m_categoryButtons.clear();
    // A widget takes a new layout only once the old one is gone. Deleting a layout leaves its
    // widgets alive, so the loop after it removes them. On the first run layout() is null and the
    // delete does nothing.
    delete m_toolbar->layout();
    for (QWidget* child : m_toolbar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->deleteLater();

    auto* buttons = new QWidget(m_toolbar);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(3);
    // The empty optional comes first and yields the button for all skins.
    QList<std::optional<SkinCategory>> values{std::nullopt};
    for (SkinCategory category : skincategory::allCases())
        values.append(category);
    for (const std::optional<SkinCategory>& value : values) {
        const bool chosen = value == m_category;
        auto* button = new QPushButton(value ? skincategory::rawValue(*value) : QStringLiteral("全部"), buttons);
        button->setObjectName(QStringLiteral("SkinCategory"));
        button->setCheckable(true);
        button->setChecked(chosen);
        button->setFixedHeight(29);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 14px; padding: 0 11px; font-size: 13px;"
                                             " font-weight: %1; color: %2; background: %3; }")
                                  .arg(chosen ? QStringLiteral("600") : QStringLiteral("400"),
                                       css(chosen ? ink.text : ink.muted),
                                       chosen ? css(ink.selected) : QStringLiteral("transparent")));
        connect(button, &QPushButton::clicked, this, [this, value] {
            setCategory(value);
            // Clicking the category already chosen unchecks its button while setCategory() returns
            // early; this call brings the checked state back.
            rebuildToolbar();
        });
        buttonRow->addWidget(button);
        m_categoryButtons.append(button);
    }
    if (m_narrow) {
        auto* layout = new QVBoxLayout(m_toolbar);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        m_search->setParent(m_toolbar);
        // Lifts the fixed width of 210 that an earlier wide layout may have left on the box.
        m_search->setMinimumWidth(0);
        m_search->setMaximumWidth(QWIDGETSIZE_MAX);
        layout->addWidget(m_search);
        layout->addWidget(buttons, 0, Qt::AlignLeft);
    } else {
        auto* layout = new QHBoxLayout(m_toolbar);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(buttons);
        layout->addSpacing(12);
        layout->addStretch(1);
        m_search->setParent(m_toolbar);
        m_search->setFixedWidth(searchWidth);
        layout->addWidget(m_search, 0, Qt::AlignVCenter);
    }
    // setParent() hides the widget it moves, so the box has to be shown again.
    m_search->show();
    m_clear->setVisible(!m_query.isEmpty());
}

void AppSkinPage::rebuildResults()
{
    m_clear->setVisible(!m_query.isEmpty());
    const AppSkin selected = m_binding.selection ? m_binding.selection() : AppSkin();
    const QList<AppSkin> catalog = m_binding.catalog ? m_binding.catalog() : AppSkin::allCases();
    m_shown = skincatalog::matching(m_category, m_query, catalog);
    delete m_results->layout();
    for (QWidget* child : m_results->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->deleteLater();
    // Kept for resizeEvent(), which rebuilds when the count differs. It is set before the empty
    // case returns, so the comparison holds there too.
    m_columns = columns();
    if (m_shown.isEmpty()) {
        auto* layout = new QVBoxLayout(m_results);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(makeEmptyState(selected));
        return;
    }
    auto* grid = new QGridLayout(m_results);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(cardSpacing);
    grid->setVerticalSpacing(cardSpacing);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Fills row by row: with 3 columns, index 4 lands in row 1, column 1.
    for (qsizetype i = 0; i < m_shown.size(); ++i)
        grid->addWidget(makeCard(m_shown[i], selected), int(i / m_columns), int(i % m_columns));
}

QWidget* AppSkinPage::makeCard(const AppSkin& skin, const AppSkin& selected)
{
    const SkinPalette ink = SkinPalette::of(selected);
    auto* card = new SkinCard(skin, skin == selected, ink, m_results);
    // Captures skin by value, since the m_shown entry it refers to is replaced by the next
    // rebuild.
    connect(card, &QPushButton::clicked, this, [this, skin] {
        if (m_binding.select)
            m_binding.select(skin);
        // Redraws even when the binding sends no signal. The pressed card is itself discarded
        // here, and deleteLater() lets it outlive its own clicked signal.
        refresh();
    });
    return card;
}

QWidget* AppSkinPage::makeEmptyState(const AppSkin& selected)
{
    const SkinPalette ink = SkinPalette::of(selected);
    auto* empty = new QWidget(m_results);
    empty->setObjectName(QStringLiteral("SkinEmptyState"));
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(0, 32, 0, 32);
    column->setSpacing(10);
    auto* glass = new QLabel(empty);
    glass->setPixmap(icons::pixmap(QStringLiteral("magnifyingglass"), 22, ink.muted, devicePixelRatioF()));
    column->addWidget(glass, 0, Qt::AlignHCenter);
    // In the personal category a query that trims to nothing means no skin has been generated yet;
    // a typed word there, or another category, gives the no-match text.
    const bool nothingGenerated = m_category == SkinCategory::personal && text::trimmed(m_query).isEmpty();
    QLabel* headline = styledLabel(nothingGenerated ? QStringLiteral("还没有生成的皮肤") : QStringLiteral("没有找到匹配的皮肤"), 15,
                            QFont::DemiBold, ink.text, empty);
    headline->setObjectName(QStringLiteral("SkinEmptyHeadline"));
    QLabel* message = styledLabel(nothingGenerated ? QStringLiteral("在聊天中描述你想要的皮肤，生成后会保存在这里。")
                                            : QStringLiteral("试试其他关键词，或查看全部皮肤。"),
                           13, QFont::Normal, ink.muted, empty);
    message->setObjectName(QStringLiteral("SkinEmptyMessage"));
    column->addWidget(headline, 0, Qt::AlignHCenter);
    column->addWidget(message, 0, Qt::AlignHCenter);
    auto* all = new QPushButton(QStringLiteral("查看全部皮肤"), empty);
    all->setObjectName(QStringLiteral("SkinShowAll"));
    connect(all, &QPushButton::clicked, this, [this] {
        // Resets both filters directly, as setCategory() and setQuery() would each build the
        // results. m_query is emptied before the field so the textChanged handler returns early,
        // and the toolbar rebuild moves the checked state to the first button.
        m_category.reset();
        m_query.clear();
        m_field->setText(QString());
        rebuildToolbar();
        rebuildResults();
    });
    column->addWidget(all, 0, Qt::AlignHCenter);
    return empty;
}
