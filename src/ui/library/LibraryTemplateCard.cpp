/*
 * Shows templates as clickable cards and lays them out in a gallery dialog. A card is a bare
 * button that paints its own thumbnail, title and caption, and tells layouts the height these need
 * for a given width. The gallery makes one card per template, and a click launches the store's
 * creation of an item from it.
 */
#include "ui/library/LibraryTemplateCard.h"

#include "base/Async.h"
#include "library/LibrarySpaceStore.h"
#include "ui/library/LibraryTemplateArt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The space above the title and above the caption; heightForWidth and paintEvent must both use it
// or the caption is cut off.
constexpr int kGap = 9;

QFont titleFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    return font;
}

QFont captionFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(11);
    return font;
}

}  // namespace

LibraryTemplateCard::LibraryTemplateCard(std::optional<MaterialTemplate> kind, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("LibraryTemplateCard"));
    setCursor(Qt::PointingHandCursor);
    // The button's text serves as the painted title and as the accessible name, since nothing else
    // on the card can be read by assistive tools.
    setText(kind ? materialtemplate::title(*kind) : QStringLiteral("浏览所有模板"));
    setAccessibleName(text());
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The layout must ask heightForWidth, because the thumbnail grows with the column.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString LibraryTemplateCard::caption() const
{
    return m_kind ? materialtemplate::kindLabel(*m_kind) + QStringLiteral("模板") : QStringLiteral("模板库");
}

// Adds up what paintEvent stacks: a width of 180 gives 128 for the thumbnail, then gap, title
// line, gap and caption line.
int LibraryTemplateCard::heightForWidth(int width) const
{
    const int art = int(width / 1.4);
    return art + kGap + QFontMetrics(titleFont(font())).height() + kGap + QFontMetrics(captionFont(font())).height();
}

QSize LibraryTemplateCard::sizeHint() const
{
    return QSize(180, heightForWidth(180));
}

QSize LibraryTemplateCard::minimumSizeHint() const
{
    return QSize(90, heightForWidth(90));
}

void LibraryTemplateCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double width = this->width();
    // The ratio 1.4 equals that of the 224 x 160 canvas, so the thumbnail fills this area without
    // a margin.
    const QRectF art(0, 0, width, width / 1.4);
    librarytemplateart::paint(painter, art, m_kind);
    const QFont title = titleFont(font());
    const QFont caption = captionFont(font());
    const QFontMetrics titleMetrics(title);
    double y = art.bottom() + kGap;
    painter.setFont(title);
    painter.setPen(palette().color(QPalette::WindowText));
    // The title is shortened to the card's width with an ellipsis; the caption below is drawn as
    // it is.
    painter.drawText(QRectF(0, y, width, titleMetrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                     titleMetrics.elidedText(text(), Qt::ElideRight, int(width)));
    y += titleMetrics.height() + kGap;
    painter.setFont(caption);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(QRectF(0, y, width, QFontMetrics(caption).height()), Qt::AlignHCenter | Qt::AlignTop, this->caption());
}

LibraryTemplateGallery::LibraryTemplateGallery(LibrarySpaceStore& store, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LibraryTemplateGallery"));
    setWindowTitle(QStringLiteral("模板库"));
    setMinimumSize(440, 320);
    resize(600, 440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("模板库"), this);
    QFont big = title->font();
    big.setPixelSize(22);
    big.setBold(true);
    title->setFont(big);
    header->addWidget(title, 1);
    auto* done = new QPushButton(QStringLiteral("完成"), this);
    done->setObjectName(QStringLiteral("LibraryGalleryDone"));
    header->addWidget(done);
    layout->addLayout(header);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* grid = new QWidget(scroll);
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(2, 2, 2, 2);
    cells->setHorizontalSpacing(14);
    cells->setVerticalSpacing(18);
    const int columns = 3;
    int index = 0;
    for (MaterialTemplate kind : materialtemplate::all()) {
        auto* card = new LibraryTemplateCard(kind, grid);
        card->setMinimumWidth(145);
        // The lambda holds the store by reference, so the store must outlive the dialog. A click
        // does not close the dialog here; only the done button is wired to accept.
        connect(card, &QAbstractButton::clicked, this,
                [&store, kind] { async::launch(store.createFrom(kind)); });
        // Fills row by row: with three columns, index 4 lands in row 1, column 1.
        cells->addWidget(card, index / columns, index % columns, Qt::AlignTop);
        ++index;
    }
    // rowCount is one past the last row of cards, so this empty row takes the spare height and the
    // cards stay together at the top.
    cells->setRowStretch(cells->rowCount(), 1);
    scroll->setWidget(grid);
    layout->addWidget(scroll, 1);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
}
