/*
 * Loads the themed skin's pictures from the program's resources and paints the scenery behind a
 * skin. Each picture is read on first use and kept in a function's static variable, so later calls
 * reuse it. paintBackground lays down a base colour and calls paint at reduced opacity; paint
 * draws the themed picture or passes a generated skin's record to generatedlandscape.
 */
#include "ui/skins/SkinScenery.h"

#include "ui/skins/GeneratedLandscape.h"
#include "ui/skins/SkinArtwork.h"
#include "ui/kit/SkinPalette.h"

#include <QPainter>
#include <QSvgRenderer>
#include <memory>

#include "skins/ThemedSkin.h"

namespace skinimages {

namespace {

// A picture that cannot be read becomes an empty optional, which lets callers test for it and fall
// back.
std::optional<QImage> load(const QString& path)
{
    QImage image(path);
    return image.isNull() ? std::nullopt : std::optional<QImage>(image);
}

std::unique_ptr<QSvgRenderer> loadVector(const QString& path)
{
    auto renderer = std::make_unique<QSvgRenderer>(path);
    return renderer->isValid() ? std::move(renderer) : nullptr;
}

}  // namespace

const std::optional<QImage>& scenery()
{
    // The result of the first attempt is kept even when it is empty, so a failed load is not tried
    // again.
    static const std::optional<QImage> image = load(QStringLiteral(":/skins/themed-scenery.jpg"));
    return image;
}

const std::optional<QImage>& stampPicture()
{
    static const std::optional<QImage> image = load(QStringLiteral(":/skins/themed-stamp.jpg"));
    return image;
}

// The static variable owns the renderer, so callers must not delete it; the result is null when
// the file did not load.
QSvgRenderer* chartBadge()
{
    static const std::unique_ptr<QSvgRenderer> renderer = loadVector(QStringLiteral(":/skins/themed-chart-badge.svg"));
    return renderer.get();
}

QSvgRenderer* chatOrnament()
{
    static const std::unique_ptr<QSvgRenderer> renderer = loadVector(QStringLiteral(":/skins/themed-chat-ornament.svg"));
    return renderer.get();
}

const std::optional<QImage>& sticker()
{
    static const std::optional<QImage> image =
        load(QStringLiteral(":/skins/skin-sticker-") + themedskin::stickerID + QStringLiteral(".png"));
    return image;
}

}  // namespace skinimages

namespace skinscenery {

void paint(QPainter& painter, const QRectF& area, const AppSkin& skin)
{
    if (area.width() <= 0 || area.height() <= 0)
        return;
    const auto& picture = skinimages::scenery();
    // Without the picture a themed skin goes on to the record check below and draws nothing if it
    // has no record.
    if (SkinArtwork::hasThemedArtwork(skin) && picture) {
        // Fill the area; a wider picture shows its trailing part, a taller one its middle.
        const QSizeF source = picture->size();
        // The larger ratio covers the area. A 400 x 100 picture in a 200 x 100 area keeps scale 1
        // and loses its left 200.
        const double scale = std::max(area.width() / source.width(), area.height() / source.height());
        const QSizeF drawn = source * scale;
        const QRectF target(area.right() - drawn.width(), area.center().y() - drawn.height() / 2, drawn.width(),
                            drawn.height());
        painter.save();
        painter.setClipRect(area);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *picture);
        painter.restore();
        return;
    }
    if (skin.record()) {
        painter.save();
        // The landscape draws from the origin, so the origin moves to the area's corner first.
        painter.translate(area.topLeft());
        generatedlandscape::paint(painter, area.size(), skin, *skin.record());
        painter.restore();
    }
}

// The setting defaults to 0.4 and reduced transparency caps it at 0.2: a stored 0.6 becomes 0.2,
// while 0.1 stays. Negative values pass through and make paintBackground stop after the base
// colour.
double wallpaperOpacity(std::optional<double> stored, bool reduceTransparency)
{
    return std::min(reduceTransparency ? 0.2 : 1.0, stored.value_or(0.4));
}

void paintBackground(QPainter& painter, const QRectF& area, const AppSkin& skin, std::optional<double> stored,
                     bool reduceTransparency)
{
    if (skin.isPlain()) {
        painter.fillRect(area, SkinPalette::color(skin.sidebar()));
        return;
    }
    // Painted first, so that translucent scenery blends with the skin's surface colour.
    painter.fillRect(area, SkinPalette::color(skin.surface()));
    const double opacity = wallpaperOpacity(stored, reduceTransparency);
    if (opacity <= 0)
        return;
    painter.save();
    painter.setOpacity(std::min(1.0, opacity));
    paint(painter, area, skin);
    painter.restore();
}

}  // namespace skinscenery
