/*
 * Paints a skin's card as a stack of layers inside a rounded clip: gradient, pattern, emblem or
 * mark, scenery on the compact tile, shade and captions. artworkMotif decides which of these a
 * skin gets, and motifSymbol supplies the icon name when a generated skin has no emblem. The order
 * of the layers matters, because the shade has to darken everything beneath it before the white
 * captions are drawn. The painter is saved at the start and restored at the end, so the caller's
 * state survives.
 */
#include "ui/skins/SkinArtwork.h"

#include "ui/skins/SkinScenery.h"
#include "ui/skins/SoftShadow.h"
#include "ui/kit/Icons.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace themedcopy {
// The themed skin's captions on its card.
const QString caption = QStringLiteral("TIDEWAKE  /  LOG");
// Appears on the full card, as its third line.
const QString footnote = QStringLiteral("N 31°14′ · 雾港启航");
// Appears on the compact tile, in place of the skin's title.
const QString subtitle = QStringLiteral("银澜的航海日志");
}  // namespace themedcopy

std::optional<SkinMotif> SkinArtwork::artworkMotif(const AppSkin& skin)
{
    switch (skin.kind()) {
    case AppSkin::Kind::themed: return SkinMotif::themed;
    // Relies on a generated skin having a record.
    case AppSkin::Kind::generated: return skin.record()->motif;
    default: return std::nullopt;
    }
}

QString SkinArtwork::motifSymbol(SkinMotif motif)
{
    switch (motif) {
    case SkinMotif::themed: return QStringLiteral("sailboat.fill");
    case SkinMotif::ocean: return QStringLiteral("water.waves");
    case SkinMotif::garden: return QStringLiteral("leaf.fill");
    case SkinMotif::cosmos: return QStringLiteral("sparkles");
    case SkinMotif::mountain: return QStringLiteral("mountain.2.fill");
    case SkinMotif::blossom: return QStringLiteral("camera.macro");
    case SkinMotif::city: return QStringLiteral("building.2.fill");
    case SkinMotif::abstract: return QStringLiteral("square.stack.3d.up.fill");
    }
    return {};
}

QString SkinArtwork::caption(const AppSkin& skin)
{
    return hasThemedArtwork(skin) ? themedcopy::caption : QStringLiteral("TAMSEL  /  STUDIO");
}

namespace {

QColor rgb(qint64 value)
{
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

QColor alpha(QColor colour, double a)
{
    colour.setAlphaF(float(a));
    return colour;
}

// Sizes are in the app's points, one pixel each.
QFont sized(const QFont& base, double size, QFont::Weight weight)
{
    QFont f = base;
    // QFont needs a pixel size above zero, so very small sizes are raised to 1.
    f.setPixelSize(std::max(1, qRound(size)));
    f.setWeight(weight);
    return f;
}

// The themed emblem in its own 80 x 54 box around the origin, y growing downward.
void paintThemedEmblem(QPainter& painter)
{
    const QColor outline(83, 60, 46);
    QPen edge(outline, 1.35, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Fills and then outlines a shape. Each later shape covers the outline of the one below, so
    // the calls must run from back to front.
    const auto layer = [&](const QPainterPath& path, const QColor& fill) {
        painter.fillPath(path, fill);
        painter.strokePath(path, edge);
    };
    QPainterPath base;
    base.addEllipse(QRectF(-40, 0, 80, 18));
    layer(base, QColor(233, 182, 95));
    QPainterPath dome;
    dome.moveTo(-23, 5);
    dome.cubicTo(-23, -12, -12, -25, 0.5, -25);
    dome.cubicTo(13, -25, 24, -12, 24, 5);
    dome.closeSubpath();
    layer(dome, QColor(245, 206, 118));
    QPainterPath band;
    // The band follows the dome's lower rim, from y 5 up to -2, and so has to be drawn after the
    // dome.
    band.moveTo(-23, 5);
    band.lineTo(-22.7, -2);
    band.lineTo(23.7, -2);
    band.lineTo(24, 5);
    band.closeSubpath();
    layer(band, QColor(185, 72, 54));
    QPainterPath texture;
    // Seven short slanted strokes on the dome, from x -14 to 10, followed by one curve across the
    // base.
    for (double x = -14; x <= 10; x += 4) {
        texture.moveTo(x, -8);
        texture.lineTo(x + 2.4, -11);
    }
    texture.moveTo(-32, 11);
    texture.quadTo(0, 19, 32, 11);
    painter.strokePath(texture, QPen(alpha(outline, 0.55), 0.9));
}

}  // namespace

void SkinArtwork::paint(QPainter& painter, const QRectF& area, const AppSkin& skin, bool compact)
{
    if (area.width() <= 0 || area.height() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath card;
    card.addRoundedRect(area, 8, 8);
    // The clip is set before the origin moves, because the card's path is in the caller's
    // coordinates. Everything after the translation runs from 0 to w and 0 to h.
    painter.setClipPath(card);
    painter.translate(area.topLeft());
    const double w = area.width();
    const double h = area.height();
    const std::optional<SkinMotif> motif = artworkMotif(skin);
    const bool themed = motif == SkinMotif::themed;

    // 1. Gradient from the bottom-leading to the top-trailing corner.
    QColor c1(23, 70, 84);
    QColor c2(55, 128, 128);
    // Skins without a record keep the two fixed colours above.
    if (skin.record()) {
        c1 = rgb(skin.record()->primary);
        c2 = rgb(skin.record()->secondary);
    }
    QLinearGradient gradient(QPointF(0, h), QPointF(w, 0));
    gradient.setColorAt(0, c1);
    // Repeating the first colour at the middle holds it for half the diagonal, so the blend
    // happens towards the top trailing corner.
    gradient.setColorAt(0.5, c1);
    gradient.setColorAt(1, c2);
    painter.fillRect(QRectF(0, 0, w, h), gradient);

    // 2. The pattern: grid and route.
    QPainterPath grid;
    for (double x = 0; x < w; x += 17) {
        grid.moveTo(x, 0);
        grid.lineTo(x, h);
    }
    for (double y = 0; y < h; y += 17) {
        grid.moveTo(0, y);
        grid.lineTo(w, y);
    }
    painter.strokePath(grid, QPen(QColor(255, 255, 255, qRound(255 * 0.11)), 0.5));
    if (motif == SkinMotif::themed || motif == SkinMotif::ocean) {
        QPainterPath route;
        // The route starts left of the card and ends right of it, so the clip hides both ends.
        route.moveTo(-3, 0.8 * h);
        route.quadTo(0.36 * w, 1.19 * h, 0.66 * w, 0.57 * h);
        route.quadTo(0.87 * w, -0.12 * h, 1.02 * w, 0.26 * h);
        QPen dashed(alpha(QColor(249, 221, 151), 0.85), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Dash lengths count in pen widths; at width 1 they are 3 units on and 3 off.
        dashed.setDashPattern({3, 3});
        dashed.setMiterLimit(10);
        painter.strokePath(route, dashed);
    }

    // 2.3 The themed emblem, tilted, at most 45 % of the width and 82 % of the height.
    if (themed) {
        painter.save();
        painter.translate(0.76 * w, 0.52 * h);
        // The tighter limit wins. On a 160 x 74 card the height allows 1.12 and the width 0.9, so
        // the emblem's box is drawn 72 wide.
        const double scale = std::min(0.82 * h / 54, 0.45 * w / 80);
        painter.scale(scale, scale);
        painter.rotate(-12);
        paintThemedEmblem(painter);
        painter.restore();
    }

    // 3. The mark of a generated skin without themed artwork: 18 points in
    // from the trailing edge, over a soft shadow with no offset.
    if (skin.record() && !themed) {
        // The mark is drawn on an image of its own first, as softshadow::draw takes the finished
        // image together with the shadow's settings.
        QImage mark = softshadow::canvas(painter, QSizeF(w, h));
        {
            // This painter lives in its own block so that it has finished with the image before
            // the image is drawn on the card.
            QPainter marked(&mark);
            marked.setRenderHint(QPainter::Antialiasing);
            marked.setRenderHint(QPainter::TextAntialiasing);
            const QColor white(255, 255, 255, qRound(255 * 0.92));
            if (skin.record()->emblem) {
                marked.setFont(sized(painter.font(), 33, QFont::Light));
                marked.setPen(white);
                marked.drawText(QRectF(0, 0, w - 18, h), Qt::AlignRight | Qt::AlignVCenter, *skin.record()->emblem);
            } else {
                // Dereferencing the motif relies on a skin with a record also having one.
                const QPixmap symbol = icons::pixmap(motifSymbol(*motif), 33, white, mark.devicePixelRatio());
                if (!symbol.isNull())
                    marked.drawPixmap(QPointF(w - 18 - 33, (h - 33) / 2), symbol);
            }
        }
        softshadow::draw(painter, mark, QPointF(0, 0), QColor(0, 0, 0, qRound(255 * 0.24)), 2, QPointF(0, 0));
    }

    // 4. The compact tile lays the skin's scenery over the pattern and mark.
    if (compact && !skin.isPlain())
        skinscenery::paint(painter, QRectF(0, 0, w, h), skin);

    // 5. The shade behind the captions.
    QLinearGradient shade(QPointF(0, h / 2), QPointF(w, h / 2));
    // Darkest at the leading edge, where the captions stand, and fully clear at the trailing edge,
    // where the emblem or mark is.
    shade.setColorAt(0, QColor(0, 0, 0, qRound(255 * 0.56)));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRectF(0, 0, w, h), shade);

    // 6. Captions: 10 points in, 76 points kept free for the mark.
    const QFont system = painter.font();
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono = sized(mono, compact ? 7 : 8, QFont::DemiBold);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    QFont serif = system;
    serif.setStyleHint(QFont::Serif);
    serif.setFamilies({QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif"), QStringLiteral("serif")});
    // lines, fonts and colours are read with the same index below, so each line needs an entry in
    // all three.
    QStringList lines{caption(skin)};
    QList<QFont> fonts{mono};
    QList<QColor> colours{Qt::white};
    // -1 matches no row, so cards without a footnote draw no symbol.
    qsizetype footnoteLine = -1;
    if (!compact) {
        lines.append(skin.title());
        fonts.append(sized(serif, 18, QFont::DemiBold));
        colours.append(Qt::white);
        if (themed) {
            QFont foot = sized(system, 8, QFont::Medium);
            foot.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
            // Taken before the append, so it is the footnote's own index: 2, after the caption and
            // the title.
            footnoteLine = lines.size();
            lines.append(themedcopy::footnote);
            fonts.append(foot);
            colours.append(QColor(255, 255, 255, qRound(255 * 0.83)));
        }
    } else if (themed) {
        lines.append(themedcopy::subtitle);
        fonts.append(sized(serif, 11, QFont::Medium));
        colours.append(Qt::white);
    }
    // The rows are centred as one block. With heights of 10, 24 and 10 and two gaps of 4 the total
    // is 52, so on a card 100 high the first row starts at 24.
    double total = 0;
    QList<double> heights;
    for (const QFont& f : fonts) {
        heights.append(QFontMetricsF(f).height());
        total += heights.last();
    }
    total += 4 * (lines.size() - 1);
    double y = (h - total) / 2;
    // A card 180 wide leaves 94 for the text; below 86 the width stays at zero instead of turning
    // negative.
    const double width = std::max(0.0, w - 10 - 76);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        painter.setFont(fonts[i]);
        painter.setPen(colours[i]);
        // The footnote's row leads with its symbol, 4 points before the text.
        double x = 10;
        double room = width;
        if (footnoteLine == i) {
            const double symbolSize = fonts[i].pixelSize() + 1;
            const QPixmap symbol = icons::pixmap(QStringLiteral("location.north.circle.fill"), qRound(symbolSize),
                                                 colours[i],
                                                 painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
            if (!symbol.isNull())
                painter.drawPixmap(QPointF(x, y + (heights[i] - qRound(symbolSize)) / 2), symbol);
            // The text moves along even if the symbol could not be drawn. With the 8-pixel
            // footnote the symbol takes 9, so the text starts at 23 and a room of 94 shrinks to
            // 81.
            x += qRound(symbolSize) + 4;
            room = std::max(0.0, room - qRound(symbolSize) - 4);
        }
        // Measured with the row's own font, so that its size and letter spacing count when the
        // text is cut.
        const QString shown = QFontMetricsF(fonts[i]).elidedText(lines[i], Qt::ElideRight, room);
        painter.drawText(QRectF(x, y, room, heights[i]), Qt::AlignLeft | Qt::AlignVCenter, shown);
        y += heights[i] + 4;
    }
    painter.restore();
}
