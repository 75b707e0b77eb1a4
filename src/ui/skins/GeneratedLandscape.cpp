/*
 * Paints a generated skin's scenery in three layers: a colour wash, one scene chosen by the motif,
 * and the stickers on top. Positions and sizes that vary come from rnd, called with the skin's
 * seed plus a fixed offset for each item, so no state is kept between calls. Changing an offset or
 * a loop's step therefore changes the pictures of existing skins. Most positions are fractions of
 * the size given, while line widths and small details stay in fixed units.
 */
#include "ui/skins/GeneratedLandscape.h"

#include "ui/kit/SkinPalette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace generatedlandscape {

// Taking away the floor, rather than truncating, keeps negative products in the same range as
// positive ones: -0.3 becomes 0.7.
double rnd(qint64 n)
{
    const double x = std::sin(double(n)) * 43758.5453;
    return x - std::floor(x);
}

// The cast to quint8 keeps bytes above 127 positive, so 0xF0 gives 4080 and the seed stays within
// 0 to 4335. Ids with the same first byte share a seed.
qint64 seed(const QUuid& id)
{
    return 17 * qint64(quint8(id.toRfc4122().at(0)));
}

// Grows with the width between two limits: 400 gives 13, 600 gives 16.8 and 1000 gives 24.
double stickerSize(double width)
{
    return std::min(std::max(0.028 * width, 13.0), 24.0);
}

namespace {

// Unpacks red, green and blue from the low 24 bits, so 0x1E90FF becomes 30, 144, 255; higher bits
// are ignored.
QColor rgb(qint64 value, double alpha = 1)
{
    QColor colour(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
    colour.setAlphaF(float(alpha));
    return colour;
}

QColor at(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

void hills(QPainter& p, double w, double h, qint64 s0, SkinMotif motif, qint64 primary, qint64 secondary)
{
    const double m = std::min(w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(secondary, 0.55));
    p.drawEllipse(QPointF(0.78 * w, 0.57 * h), 0.065 * m, 0.065 * m);
    for (int k = 0; k < 3; ++k) {
        const double base = 0.79 + 0.078 * k;
        const double phase = rnd(s0 + 93 * k);
        QPainterPath band;
        // The band closes one unit below the bottom edge, which keeps its antialiased lower border
        // out of the picture.
        band.moveTo(-1, h + 1);
        for (int i = 0; i <= 96; ++i) {
            const double u = i / 96.0;
            const double v = std::sin(9 * u + k + phase) + 0.42 * std::sin(22 * u - k);
            // v stays within 1.42 either way. For mountains the absolute value folds the troughs
            // upward into peaks, lifting the ridge by at most about 0.185 of the height; the other
            // motifs roll gently above and below the base.
            const double lift = motif == SkinMotif::mountain ? 0.13 * std::abs(v) : 0.025 * v;
            band.lineTo(u * w, (base - lift) * h);
        }
        band.lineTo(w, h + 1);
        band.closeSubpath();
        p.fillPath(band, rgb(k == 1 ? secondary : primary, 0.28 + 0.1 * k));
    }
}

// Draws 18 curved stems rising from the bottom edge, each ending in a five-petal flower for
// blossom or a pair of leaves otherwise.
void stems(QPainter& p, double w, double h, qint64 s0, SkinMotif motif, qint64 primary, qint64 secondary,
           const QColor& surface)
{
    const bool blossom = motif == SkinMotif::blossom;
    for (int e = 0; e < 18; ++e) {
        const double x = rnd(s0 + 93 * e + 93) * w;
        const double y = (0.69 + 0.27 * rnd(s0 + 93 * e + 1953)) * h;
        const QPointF tip(x + 13, y);
        QPainterPath stem;
        stem.moveTo(x - 4, h);
        stem.quadTo(QPointF(x - 14, y + 12), tip);
        p.strokePath(stem, QPen(rgb(primary, 0.52), 1.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        const double r = 3 + 6 * rnd(s0 + 93 * e + 1674);
        const int petals = blossom ? 5 : 2;
        const double spacing = blossom ? 72 : 95;
        for (int j = 0; j < petals; ++j) {
            p.save();
            p.translate(tip);
            // Each petal reaches upward from the tip, so turning about the tip fans them out. Five
            // steps of 72 degrees close a full ring; two leaves stand at -32 and 63 degrees.
            p.rotate(j * spacing - 32);
            QPainterPath petal;
            petal.addEllipse(QRectF(-0.56 * r, -1.65 * r, 1.12 * r, 1.65 * r));
            p.fillPath(petal, rgb(blossom ? secondary : primary, 0.66));
            p.restore();
        }
        // The dot in the surface colour covers the point where the petals meet.
        if (blossom) {
            QPainterPath dot;
            dot.addEllipse(tip, 2.1, 2.1);
            p.fillPath(dot, surface);
        }
    }
}

// The planet goes first and its flattened rings are stroked over it, all tilted by 24 degrees
// about its centre.
void sky(QPainter& p, double w, double h, qint64 s0, qint64 primary, qint64 secondary)
{
    const double m = std::min(w, h);
    const double R = 0.09 * m;
    const QPointF centre(0.81 * w, 0.72 * h);
    QPainterPath planet;
    planet.addEllipse(centre, R, R);
    p.fillPath(planet, rgb(secondary, 0.85));
    p.save();
    p.translate(centre);
    p.rotate(-24);
    for (double k : {1.65, 1.85, 2.8}) {
        QPainterPath ring;
        ring.addEllipse(QRectF(-k * R, -0.23 * k * R, 2 * k * R, 0.46 * k * R));
        p.strokePath(ring, QPen(rgb(primary, 0.64), k < 2 ? 2 : 0.8, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    }
    p.restore();
    QPainterPath lines;
    for (int j = 0; j < 58; ++j) {
        const qint64 t = s0 + 93 * j;
        const QPointF star(rnd(t + 279) * w, rnd(t + 11160) * h);
        const double radius = 0.9 + 1.8 * rnd(t);
        QPainterPath dot;
        dot.addEllipse(star, radius, radius);
        p.fillPath(dot, rgb(primary, 0.42));
        // The first eight stars also form two constellations of four: stars 0 and 4 start a new
        // line, the others extend it.
        if (j < 8) {
            if (j % 4 == 0)
                lines.moveTo(star);
            else
                lines.lineTo(star);
        }
    }
    p.strokePath(lines, QPen(rgb(primary, 0.16), 0.8, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

void skyline(QPainter& p, double w, double h, qint64 s0, qint64 primary, qint64 secondary, const QColor& surface)
{
    // depth lowers a row's towers, and offset moves its random draws: the back row uses indices 0
    // to 24 and the front row 30 to 45, so the two never share a height.
    struct Row {
        int towers;
        qint64 colour;
        int offset;
        double depth;
    };
    for (const Row& row : {Row{25, secondary, 0, 0}, Row{16, primary, 30, 0.05}}) {
        const double pitch = w / row.towers;
        for (int i = 0; i < row.towers; ++i) {
            const double y = (0.7 + row.depth + 0.22 * rnd(s0 + 93 * (i + row.offset))) * h;
            // A tower fills 88 % of its pitch and the rest is the gap: at a width of 400 the back
            // row has a pitch of 16 and towers 14.08 wide.
            p.fillRect(QRectF(pitch * i, y, 0.88 * pitch, h - y), rgb(row.colour, 0.48));
            for (int k = 0; k < 3; ++k) {
                QPainterPath window;
                window.addEllipse(QPointF((i + 0.26) * pitch, y + 8 + 9 * k), 1.6, 1.6);
                p.fillPath(window, surface);
            }
        }
    }
}

// Sides range from 0.12 to 0.46 of the shorter edge. Squares near the right or bottom edge can run
// past it, and nothing here clips them.
void squares(QPainter& p, double w, double h, qint64 s0, qint64 primary, qint64 secondary)
{
    const double m = std::min(w, h);
    for (int j = 0; j < 10; ++j) {
        const qint64 t = s0 + 93 * j;
        const double a = (0.12 + 0.34 * rnd(t)) * m;
        const QRectF square(rnd(t + 1116) * w, (0.62 + 0.33 * rnd(t + 744)) * h, a, a);
        QPainterPath outline;
        outline.addRoundedRect(square, 0.28 * a, 0.28 * a);
        p.strokePath(outline, QPen(rgb(j % 2 == 0 ? primary : secondary, 0.43), 2, Qt::SolidLine, Qt::FlatCap,
                                   Qt::MiterJoin));
    }
}

}  // namespace

void paint(QPainter& p, const QSizeF& size, const AppSkin& skin, const GeneratedSkin& design)
{
    const double w = size.width();
    const double h = size.height();
    // An empty size would give the gradient and the scenes nothing to work with.
    if (w <= 0 || h <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor surface = SkinPalette::color(skin.surface());
    const qint64 s0 = seed(design.id);
    QLinearGradient wash(QPointF(0, 0.18 * h), QPointF(0.95 * w, h));
    wash.setColorAt(0, surface);
    wash.setColorAt(0.5, SkinPalette::color(skin.sidebar()));
    // The last stop is translucent, so what the caller painted beforehand shows through towards
    // the bottom right.
    wash.setColorAt(1, rgb(design.secondary, 0.58));
    p.fillRect(QRectF(0, 0, w, h), wash);

    // Themed and ocean share the rolling hills. There is no default case, so a motif without one
    // of its own would show just the wash and the stickers.
    switch (design.motif) {
    case SkinMotif::themed:
    case SkinMotif::ocean:
    case SkinMotif::mountain: hills(p, w, h, s0, design.motif, design.primary, design.secondary); break;
    case SkinMotif::garden:
    case SkinMotif::blossom: stems(p, w, h, s0, design.motif, design.primary, design.secondary, surface); break;
    case SkinMotif::cosmos: sky(p, w, h, s0, design.primary, design.secondary); break;
    case SkinMotif::city: skyline(p, w, h, s0, design.primary, design.secondary, surface); break;
    case SkinMotif::abstract: squares(p, w, h, s0, design.primary, design.secondary); break;
    }

    if (design.stickers && !design.stickers->isEmpty()) {
        QFont font = p.font();
        font.setPointSizeF(stickerSize(w));
        font.setWeight(QFont::Normal);
        p.setFont(font);
        p.setPen(at(QColor(Qt::black), 1));
        // Lower left, upper right and bottom, right of the middle. Each sticker is centred in an
        // 80 x 40 box around its point, and a shorter list leaves the later places empty.
        const QPointF centres[] = {{0.10 * w, 0.88 * h}, {0.88 * w, 0.18 * h}, {0.63 * w, 0.95 * h}};
        for (qsizetype i = 0; i < std::min<qsizetype>(3, design.stickers->size()); ++i) {
            const QRectF box(centres[i].x() - 40, centres[i].y() - 20, 80, 40);
            p.drawText(box, Qt::AlignCenter, design.stickers->at(i));
        }
    }
    p.restore();
}

}  // namespace generatedlandscape
