/*
 * Supplies the colours, fonts and small widgets shared by the review views. The longest path is
 * codeBlock(): codePieces() cuts the text into runs of lines, codeText() turns a run into a label
 * after shownCode() has shortened its long lines, and a CodeScroller holds the result at a fixed
 * height. Only the first run is built at once; the others wait in PendingPiece widgets, and the
 * height is set again as they are filled. ReviewSpinner stands apart and animates only while it is
 * shown.
 */
#include "ui/review/ReviewWidgets.h"
#include "ui/kit/PlainText.h"

#include "base/Text.h"
#include "ui/kit/Icons.h"
#include "ui/review/LazyFill.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace reviewwidgets {

QColor secondary()
{
    return QColor(0x6e, 0x6e, 0x73);
}

QColor red()
{
    return QColor(0xd9, 0x2d, 0x20);
}

QColor green()
{
    return QColor(0x1a, 0x7f, 0x37);
}

// QColor::name() gives the form #rrggbb, so secondary() becomes "color: #6e6e73;" and any
// transparency is lost.
QString colourStyle(const QColor& colour)
{
    return QStringLiteral("color: %1;").arg(colour.name());
}

QFont monospaced(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

// Works on a copy, so base is unchanged. Without semibold the weight of base is kept, not reset to
// normal.
QFont sized(const QFont& base, int pixelSize, bool semibold)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

namespace {

// A sideways scroller as high as its content plus the scroll bar it may show.
class CodeScroller : public QScrollArea {
public:
    explicit CodeScroller(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // The content keeps its own size, so long lines scroll sideways instead of being squeezed.
        // It must therefore size itself, which codeText() and the column's layout see to.
        setWidgetResizable(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Room for the horizontal bar is counted whether or not it shows, so its appearance covers no
    // code. Content of 900 by 160 with a bar 14 high gives 600 by 174.
    QSize sizeHint() const override
    {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return {std::min(content.width(), 600), content.height() + horizontalScrollBar()->sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }
};

}  // namespace

// Ends each line it writes with a newline, even a last line that had none: "a\nb" becomes
// "a\nb\n". A newline at the end of the input adds no further empty line, and empty input stays
// empty.
QString shownCode(QStringView text)
{
    QString out;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QStringView line = text.mid(start, end - start);
        if (line.size() > kCodeLineCharacters)
            out += text::graphemePrefix(line, kCodeLineCharacters) + QStringLiteral("…");
        else
            out += line;
        out += QLatin1Char('\n');
        start = end + 1;
    }
    return out;
}

// The pieces are views into the caller's text and are valid only as long as it is. There is at
// least one piece, which is empty for empty text. With a limit of 3 lines, "a\nb\nc\nd" would give
// "a\nb\nc\n" and "d".
QList<QStringView> codePieces(QStringView text)
{
    QList<QStringView> pieces;
    // Dropping the final newline keeps a text of exactly kCodeLines lines in one piece; otherwise
    // an empty second piece would follow.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    qsizetype start = 0;
    qsizetype lines = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\n') || ++lines < kCodeLines)
            continue;
        pieces.append(text.mid(start, i + 1 - start));
        start = i + 1;
        lines = 0;
    }
    pieces.append(text.mid(start));
    return pieces;
}

namespace {

QLabel* codeText(QStringView piece, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("CodeText"));
    // Code may contain markup, which has to appear as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(monospaced());
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(false);
    const QString shown = shownCode(piece);
    // Takes off the newline that shownCode() adds after the last line, which would otherwise show
    // as a blank line.
    label->setText(shown.endsWith(QLatin1Char('\n')) ? shown.chopped(1) : shown);
    label->adjustSize();
    return label;
}

}  // namespace

QWidget* codeBlock(const QString& text, QWidget* parent)
{
    auto* scroller = new CodeScroller(parent);
    scroller->setObjectName(QStringLiteral("CodeBlock"));
    const QList<QStringView> pieces = codePieces(text);
    if (pieces.size() == 1) {
        scroller->setWidget(codeText(pieces.first(), nullptr));
        scroller->setFixedHeight(scroller->sizeHint().height());
        return scroller;
    }
    // Past kCodeLines lines the text is held in pieces of as many lines, the first built at once and the others
    // when they come into view. The stand-ins keep a copy: the caller's text may go before they are built.
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("CodePieces"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Ties the column's size to its layout. The scroller does not resize its content, so this is
    // what lets the column change size when a piece is filled in.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QLabel* first = codeText(pieces.first(), column);
    layout->addWidget(first, 0, Qt::AlignLeft);
    // With more than one piece the first holds exactly kCodeLines lines, so this division gives
    // the height of one line.
    const int lineHeight = first->sizeHint().height() / int(kCodeLines);
    QPointer<CodeScroller> guard(scroller);
    for (QStringView piece : pieces.mid(1)) {
        // Newlines separate lines, hence the extra one: a last piece "x\ny" has one newline and
        // counts as two lines.
        const int lines = int(piece.count(QLatin1Char('\n'))) + 1;
        layout->addWidget(new PendingPiece(
                              lines * lineHeight,
                              [copy = piece.toString()](QWidget* holder) { return codeText(copy, holder); },
                              [guard](QWidget*) {
                                  // This runs when a piece is filled, perhaps after the block is
                                  // gone, hence the guard. The fixed height came from the column's
                                  // earlier size and has to be taken anew.
                                  if (guard)
                                      guard->setFixedHeight(guard->sizeHint().height());
                              },
                              column),
                          0, Qt::AlignLeft);
    }
    scroller->setWidget(column);
    scroller->setFixedHeight(scroller->sizeHint().height());
    return scroller;
}

QLabel* symbol(const QString& name, int size, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The pixmap is made for the parent's pixel ratio to stay sharp on dense screens; without a
    // parent a ratio of 1 is used.
    label->setPixmap(icons::pixmap(name, size, colour, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(size, size);
    return label;
}

// The stretches above and below keep the content centred vertically. An empty description adds no
// label, so it leaves no gap.
QWidget* unavailable(const QString& symbolName, const QString& title, const QString& description, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("ContentUnavailable"));
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(symbol(symbolName, 40, secondary(), box), 0, Qt::AlignHCenter);
    auto* heading = plaintext::label(title, box);
    heading->setObjectName(QStringLiteral("UnavailableTitle"));
    heading->setFont(sized(heading->font(), 17, true));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    if (!description.isEmpty()) {
        auto* text = plaintext::label(description, box);
        text->setObjectName(QStringLiteral("UnavailableDescription"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(colourStyle(secondary()));
        layout->addWidget(text);
    }
    layout->addStretch(1);
    return box;
}

}  // namespace reviewwidgets

// The timer is set up but not started; showEvent() does that. Steps of 30 degrees every 60 ms make
// a full turn in 12 steps, about 720 ms.
ReviewSpinner::ReviewSpinner(int size, QWidget* parent) : QWidget(parent), m_size(size), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("Spinner"));
    setMinimumSize(size, size);
    m_timer->setInterval(60);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void ReviewSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the ring when the widget is larger than m_size: a size of 16 in a 40 by 40 widget
    // starts at 12, 12.
    const QRectF box(QPointF((width() - m_size) / 2.0, (height() - m_size) / 2.0), QSizeF(m_size, m_size));
    // Half of the 2.5 wide pen lies outside the ring's path, so the inset of 2 keeps the stroke
    // within the box.
    const QRectF ring = box.adjusted(2, 2, -2, -2);
    painter.setPen(QPen(QColor(0, 0, 0, 30), 2.5));
    painter.drawEllipse(ring);
    painter.setPen(QPen(reviewwidgets::secondary(), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign makes
    // the arc turn clockwise. At an angle of 90 it starts at -1440 and spans 1600, which is 100
    // degrees.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

void ReviewSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

// Stopping the timer spares a hidden spinner its wake-ups; m_angle is kept, so it resumes where it
// stood.
void ReviewSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}
