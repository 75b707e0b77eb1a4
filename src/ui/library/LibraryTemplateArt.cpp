/*
 * Draws the template thumbnails as vector art in fixed canvas units, so the same numbers serve
 * every output size. paint fits the canvas into the frame, clips it to rounded corners and picks
 * one drawing routine by the template, or the collection picture when there is none; render does
 * the same into a fresh image. The routines build on small helpers for fonts, shadows, text and
 * cropped images. Fonts depend on the shared g_dpi, which paint sets from its device before
 * anything is drawn, so the routines are to be reached through paint.
 */
#include "ui/library/LibraryTemplateArt.h"

#include "library/LibraryResources.h"

#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace librarytemplateart {

namespace {

// Levels run from 0 to 1, as in the two colour helpers below.
QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

QColor black(double opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

// Logical dots per inch of the device being painted: font sizes are canvas units.
double g_dpi = 96;

// The size is in canvas units, but Qt takes points and multiplies them by the device's dpi.
// Dividing by that dpi here cancels it: 14 units at 96 dpi become 10.5 points, which Qt lays out
// as 14 units again before the painter's scale applies.
QFont systemFont(double size, int weight)
{
    QFont font;
    font.setPointSizeF(size * 72.0 / g_dpi);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QPainterPath rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A soft shadow under a rounded shape: layers that widen and fade out over the blur radius.
void shadow(QPainter& painter, const QRectF& rect, double radius, double opacity, double blur, QPointF offset)
{
    // Two layers per unit of blur, and never fewer than two: a blur of 8 gives 16 layers, a blur
    // of 3 gives 6.
    const int steps = std::max(2, int(blur * 2));
    painter.save();
    painter.setPen(Qt::NoPen);
    // The widest layer comes first, reaching blur / 2 past each side; the last one barely leaves
    // the shape. They overlap towards the middle, so their faint alphas add up there and thin out
    // at the rim.
    for (int i = steps; i >= 1; --i) {
        const double spread = blur * double(i) / double(steps);
        // One layer's share of the darkness. With opacity 0.07 and 16 layers each has about 0.008,
        // and where all of them overlap the result is a little under twice the opacity asked for.
        QColor colour = black(opacity * 2.0 / double(steps + 1));
        painter.setBrush(colour);
        // The corner radius grows by the same amount as each side, which keeps the corners of all
        // layers concentric.
        painter.drawPath(rounded(rect.translated(offset).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                                 radius + spread / 2));
    }
    painter.restore();
}

// Draws image scaled to fill rect, keeping its proportions, clipped to rect.
void fill(QPainter& painter, const QImage& image, const QRectF& rect)
{
    // A null image has zero width and height, which the scale below divides by.
    if (image.isNull())
        return;
    // The larger ratio covers the whole rect and lets the other direction overflow. A 300 x 200
    // image in a 106 x 52 rect takes 0.353 rather than 0.26 and is drawn 106 x 70.7, losing about
    // 9 units at the top and at the bottom.
    const double scale = std::max(rect.width() / image.width(), rect.height() / image.height());
    const QSizeF drawn(image.width() * scale, image.height() * scale);
    const QRectF target(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2, drawn.width(),
                        drawn.height());
    painter.save();
    // Intersecting keeps the rounded clip of the caller in force; the restore below removes only
    // this rect.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

// Callers place lines by their top-left corner while drawText with a point expects the baseline,
// hence the added ascent. The font and pen stay set on the painter afterwards, so callers that
// draw shapes next must reset the pen.
void text(QPainter& painter, const QPointF& topLeft, const QString& line, const QFont& font, const QColor& colour)
{
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + QFontMetricsF(font).ascent()), line);
}

void page(QPainter& painter, bool blank)
{
    // The extra 22 puts the sheet from y = 24 to y = 180 on a canvas 160 high, so its lower end is
    // cut off by the clip that paint has set.
    const QRectF sheet((canvasWidth - 145) / 2, (canvasHeight - 156) / 2 + 22, 145, 156);
    shadow(painter, sheet, 10, 0.07, 8, QPointF(0, 2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(rounded(sheet, 10));
    double y = sheet.top() + 12;
    const double x = sheet.left() + 12;
    const QFont title = systemFont(14, QFont::DemiBold);
    text(painter, QPointF(x, y), blank ? QStringLiteral("项目笔记") : QStringLiteral("待办事项清单"), title, Qt::black);
    y += lineHeight(title) + 8;
    const QFont today = systemFont(9, QFont::Medium);
    text(painter, QPointF(x, y), QStringLiteral("今天"), today, Qt::black);
    y += lineHeight(today) + 8;
    // Each pass draws one list row, 19 units below the last: a circle in an 11 unit box and a bar
    // whose length is the loop value.
    for (double bar : {69.0, 49.0, 58.0}) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(grey(0.83), 0.6));
        // The outline is 0.6 wide and centred on the ellipse, so insetting by 0.3 makes the ring
        // fill exactly 11 units.
        painter.drawEllipse(QRectF(x + 0.3, y + 0.3, 10.4, 10.4));
        painter.setPen(Qt::NoPen);
        painter.setBrush(grey(0.89));
        painter.drawRoundedRect(QRectF(x + 11 + 5, y + 4, bar, 3), 1.5, 1.5);
        y += 11 + 8;
    }
}

void slides(QPainter& painter)
{
    const QPointF centre(canvasWidth / 2, canvasHeight / 2);
    // A rectangle centred on the canvas and then moved down by dy, or up when dy is negative.
    const auto frame = [&](double w, double h, double dy) {
        return QRectF(centre.x() - w / 2, centre.y() - h / 2 + dy, w, h);
    };
    // Painted from back to front. The top edges lie at 25.5 and 33, and the front slide's at 41.5,
    // so a strip of each back slide stays visible above the next one.
    for (const QRectF& back : {frame(132, 85, -12), frame(145, 88, -3)}) {
        shadow(painter, back, 4, 0.08, 3, QPointF());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(rounded(back, 4));
    }
    const QRectF front = frame(161, 93, 8);
    shadow(painter, front, 4, 0.12, 3, QPointF(0, 1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgb(0.975, 0.964, 0.95));
    painter.drawPath(rounded(front, 4));

    // The app's serif face, as the app's own sans face, whatever the locale
    // makes fontconfig's "serif".
    QFont serif;
    serif.setFamilies({QStringLiteral("Noto Serif CJK SC"), QStringLiteral("serif")});
    serif.setStyleHint(QFont::Serif);
    serif.setItalic(true);
    serif.setPointSizeF(10 * 72.0 / g_dpi);
    QFont caption = systemFont(3.5, QFont::Normal);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    const QImage& image = photo();
    const QString title = QStringLiteral("Photography Portfolio");
    const QString subtitle = QStringLiteral("LANDSCAPE  /  SELECTED WORK");
    // This sum must match the steps taken below, or the block is no longer centred. The photo adds
    // 58: the gap that centred leaves after the caption, 3 more above the photo, and its height of
    // 52. Without a photo the two lines are centred alone.
    double height = lineHeight(serif) + 3 + lineHeight(caption);
    if (!image.isNull())
        height += 3 + 3 + 52;
    double y = front.center().y() - height / 2;
    // Draws at the shared y and then moves it down, so the calls must run in reading order and the
    // photo after them.
    const auto centred = [&](const QString& line, const QFont& font) {
        const double width = QFontMetricsF(font).horizontalAdvance(line);
        text(painter, QPointF(front.center().x() - width / 2, y), line, font, Qt::black);
        y += lineHeight(font) + 3;
    };
    centred(title, serif);
    centred(subtitle, caption);
    if (!image.isNull())
        fill(painter, image, QRectF(front.center().x() - 53, y + 3, 106, 52));
}

void budget(QPainter& painter)
{
    const QFont title = systemFont(12, QFont::DemiBold);
    const QFont cell = systemFont(7, QFont::Normal);
    const QString heading = QStringLiteral("项目预算表");
    const double titleWidth = QFontMetricsF(title).horizontalAdvance(heading) + 16;
    const double titleHeight = lineHeight(title) + 16;
    // Three columns of 47 with two gaps of 1 make 143. The loop below steps by 48 and 14, the cell
    // sizes plus their gap, so these numbers change together.
    const double rowsWidth = 3 * 47 + 2 * 1;
    // A heading wider than 143 widens the box, while the cells stay aligned to its left edge.
    const double width = std::max(titleWidth, rowsWidth);
    const double height = titleHeight + 5 * (13 + 1);
    const QRectF box((canvasWidth - width) / 2, (canvasHeight - height) / 2, width, height);
    // The shadow has to come before the clip, which would cut away the part outside the box.
    shadow(painter, box, 4, 0.1, 4, QPointF());
    painter.save();
    painter.setClipPath(rounded(box, 4), Qt::IntersectClip);
    // This grey shows through the 1 unit gaps between the cells and so forms the grid lines.
    painter.fillRect(box, grey(0.92));
    text(painter, QPointF(box.left() + 8, box.top() + 8), heading, title, Qt::black);
    const QStringList head = {QStringLiteral("项目"), QStringLiteral("预算"), QStringLiteral("实际")};
    // Drawing the heading left its own font on the painter.
    painter.setFont(cell);
    for (int row = 0; row < 5; ++row) {
        const double y = box.top() + titleHeight + row * 14;
        for (int column = 0; column < 3; ++column) {
            const QRectF rect(box.left() + column * 48, y, 47, 13);
            painter.fillRect(rect, row == 0 ? rgb(0.79, 0.86, 0.81) : QColor(Qt::white));
            if (row == 0) {
                painter.setPen(Qt::black);
                painter.drawText(rect, Qt::AlignCenter, head.at(column));
            }
        }
    }
    painter.restore();
}

void site(QPainter& painter)
{
    const QRectF box((canvasWidth - 165) / 2, (canvasHeight - 100) / 2, 165, 100);
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgb(0.89, 0.92, 0.86));
    painter.drawPath(rounded(box, 4));
    const QFont title = systemFont(20, QFont::Bold);
    const QFont label = systemFont(8, QFont::Medium);
    // Title, rule, label and two bars with gaps of 5 between them, in the order drawn below; a
    // change to one of those steps belongs here too.
    const double height = lineHeight(title) + 5 + 1 + 5 + lineHeight(label) + 5 + 2 + 5 + 2;
    const double x = box.left() + 12;
    double y = box.center().y() - height / 2;
    text(painter, QPointF(x, y), QStringLiteral("项目主页"), title, Qt::black);
    y += lineHeight(title) + 5;
    painter.fillRect(QRectF(x, y, box.width() - 24, 1), black(0.3));
    y += 1 + 5;
    text(painter, QPointF(x, y), QStringLiteral("项目简介"), label, Qt::black);
    y += lineHeight(label) + 5;
    // The label left a black pen, which would outline the bars.
    painter.setPen(Qt::NoPen);
    painter.setBrush(black(0.12));
    painter.drawRoundedRect(QRectF(x, y, 86, 2), 1, 1);
    y += 2 + 5;
    painter.drawRoundedRect(QRectF(x, y, 65, 2), 1, 1);
}

// Stacks rows from the top of area or, with bottom set, so that the last one ends at its lower
// edge. Rows are neither wrapped nor cut to area. A negative spacing tightens them: two rows at -4
// take two line heights less 4.
void lines(QPainter& painter, const QRectF& area, const QStringList& rows, const QFont& font, const QColor& colour,
           double spacing, bool bottom)
{
    const double step = lineHeight(font) + spacing;
    const double height = rows.size() * lineHeight(font) + (rows.size() - 1) * spacing;
    double y = bottom ? area.bottom() - height : area.top();
    for (const QString& row : rows) {
        text(painter, QPointF(area.left(), y), row, font, colour);
        y += step;
    }
}

void collection(QPainter& painter)
{
    const QRectF box((canvasWidth - 181) / 2, (canvasHeight - 124) / 2, 181, 124);
    painter.save();
    painter.setClipPath(rounded(box, 3), Qt::IntersectClip);
    // Two tiles and a gap of 7 fill the height of 124, so each is 58.5 high. Across, 100 and 7
    // leave 74 for the right-hand tile.
    const double half = (box.height() - 7) / 2;
    const QRectF brand(box.left(), box.top(), 100, half);
    const QRectF growth(box.left(), box.top() + half + 7, 100, half);
    const QRectF field(box.left() + 107, box.top(), box.width() - 107, box.height());
    painter.fillRect(brand, rgb(0.87, 0.35, 0.22));
    lines(painter, brand.adjusted(8, 8, -8, -8), {QStringLiteral("Brand"), QStringLiteral("Guidelines")},
          systemFont(15, QFont::Medium), Qt::white, -4, false);
    painter.fillRect(growth, rgb(0.105, 0.29, 0.21));
    lines(painter, growth.adjusted(8, 8, -8, -8), {QStringLiteral("GROWTH")}, systemFont(15, QFont::Black),
          rgb(0.86, 0.95, 0.78), 0, true);
    painter.fillRect(field, rgb(0.79, 0.75, 0.86));
    const QImage& image = photo();
    const QRectF photoFrame(field.center().x() - 27.5, field.center().y() - 44.5, 55, 89);
    if (!image.isNull())
        fill(painter, image, photoFrame);
    // Drawn after the photo so that it lies on top; without a photo the words stand on the plain
    // tile.
    lines(painter, photoFrame.adjusted(4, 4, -4, -4), {QStringLiteral("FIELD"), QStringLiteral("NOTES")},
          systemFont(9, QFont::Black), Qt::white, 0, true);
    painter.restore();
}

}  // namespace

const QImage& photo()
{
    // The static is initialised on the first call only, and a null result is kept like any other,
    // so a failed read is not tried again. The returned reference stays valid until the process
    // ends.
    static const QImage image = [] {
        const std::optional<QString> path = libraryresources::url(QStringLiteral("portfolio-photo"), QStringLiteral("jpg"));
        if (!path)
            return QImage();
        QImageReader reader(*path);
        return reader.read();
    }();
    return image;
}

void paint(QPainter& painter, const QRectF& frame, std::optional<MaterialTemplate> kind)
{
    // The smaller ratio keeps the whole canvas inside the frame. A frame at the canvas's own ratio
    // of 1.4 is filled completely; any other has space left at the right or at the bottom.
    const double scale = std::min(frame.width() / canvasWidth, frame.height() / canvasHeight);
    painter.save();
    // Must precede the drawing calls, since systemFont reads it. When the device is null or
    // reports no dpi, the previous value stays.
    if (painter.device() && painter.device()->logicalDpiY() > 0)
        g_dpi = painter.device()->logicalDpiY();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(frame.topLeft());
    painter.scale(scale, scale);
    const QRectF canvas(0, 0, canvasWidth, canvasHeight);
    painter.setClipPath(rounded(canvas, 17), Qt::IntersectClip);
    // An empty kind compares unequal to checklist, so the collection picture gets the lighter
    // grey.
    painter.fillRect(canvas, grey(kind == MaterialTemplate::checklist ? 0.929 : 0.951));
    // The empty case is settled first because the branches after it dereference kind. A template
    // not named in them gets the site picture.
    if (!kind)
        collection(painter);
    else if (*kind == MaterialTemplate::checklist || *kind == MaterialTemplate::blank)
        page(painter, *kind == MaterialTemplate::blank);
    else if (*kind == MaterialTemplate::portfolio)
        slides(painter);
    else if (*kind == MaterialTemplate::budget)
        budget(painter);
    else
        site(painter);
    painter.restore();
}

QImage render(std::optional<MaterialTemplate> kind, QSize size, qreal devicePixelRatio)
{
    // The image holds size times the ratio in pixels, but once the ratio is set the painter works
    // in logical units, so paint gets the plain size: 112 x 80 at ratio 2 has 224 x 160 pixels.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage has uninitialised pixels, and paint covers only the rounded canvas.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), kind);
    return image;
}

}  // namespace librarytemplateart
