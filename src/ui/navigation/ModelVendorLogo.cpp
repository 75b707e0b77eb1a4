/*
 * Finds a vendor's SVG in the Qt resources, renders it to a pixmap at the asked size and pixel
 * ratio, and falls back to a symbol when there is no valid logo. Two caches sit between file and
 * screen: one holds the SVG bytes per vendor, the other the finished pixmaps. The widget at the
 * end keeps only a choice and asks for its pixmap on each paint, so repaints normally hit the
 * second cache.
 */
#include "ui/navigation/ModelVendorLogo.h"

#include "ui/kit/SettingsSymbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <mutex>
#include <optional>

// Stands outside the namespaces because Q_INIT_RESOURCE declares an external function, which
// inside a namespace would get the wrong qualified name and fail to link.
static void initVendorLogos()
{
    Q_INIT_RESOURCE(ModelVendorLogos);
}

namespace modelvendorlogo {
namespace {

// Logos drawn tinted in the text colour.
bool isTemplate(ModelVendor vendor)
{
    return vendor == ModelVendor::openAI || vendor == ModelVendor::grok || vendor == ModelVendor::moonshot
        || vendor == ModelVendor::ollama;
}

QString logoResource(ModelVendor vendor)
{
    return QStringLiteral(":/vendors/vendor-") + modelvendor::rawValue(vendor) + QStringLiteral(".svg");
}

// The vendor's logo when its file is present and a readable picture; each
// vendor's file is read once, when first asked for.
std::optional<QByteArray> image(ModelVendor vendor)
{
    if (vendor == ModelVendor::generic)
        return std::nullopt;
    // A static initialiser runs once, so the resources are registered before the first file is
    // opened.
    static const bool loaded = (initVendorLogos(), true);
    Q_UNUSED(loaded);
    static std::mutex lock;
    static QHash<QString, std::optional<QByteArray>> table;
    const QString key = modelvendor::rawValue(vendor);
    // The lock is held across the read as well, so two threads asking for the same vendor cannot
    // both load it.
    const std::lock_guard guard(lock);
    if (const auto found = table.constFind(key); found != table.cend())
        return *found;
    std::optional<QByteArray> data;
    QFile file(logoResource(vendor));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (QSvgRenderer(bytes).isValid())
            data = bytes;
    }
    // A failed load is stored too, as an empty optional, so a vendor without a usable file is not
    // tried again.
    table.insert(key, data);
    return data;
}

}  // namespace

bool hasImage(ModelVendor vendor)
{
    return image(vendor).has_value();
}

QPixmap pixmap(const std::optional<ModelChoice>& choice, int size, const SkinPalette& ink, qreal devicePixelRatio)
{
    return pixmap(modelvendor::identify(choice), size, ink, ink.muted, devicePixelRatio);
}

QPixmap pixmap(ModelVendor vendor, int size, const SkinPalette& ink, const QColor& symbolColour, qreal devicePixelRatio)
{
    const std::optional<QByteArray> logo = image(vendor);
    if (!logo)
        return settingssymbols::pixmap(QStringLiteral("cpu"), size, symbolColour, devicePixelRatio);
    // Drawn once per vendor, size, pixel ratio and tint; views repaint from it.
    static QHash<QString, QPixmap> drawn;
    // The text colour enters the key only for tinted logos; the others look the same in each skin
    // and share one entry. This cache has no lock, so calls belong on the GUI thread, as QPixmap
    // does.
    const QString key = modelvendor::rawValue(vendor) + u'|' + QString::number(size) + u'|'
                        + QString::number(devicePixelRatio) + u'|'
                        + (isTemplate(vendor) ? QString::number(ink.text.rgba(), 16) : QString());
    if (const auto found = drawn.constFind(key); found != drawn.cend())
        return *found;
    QSvgRenderer renderer(*logo);
    QPixmap out(QSize(size, size) * devicePixelRatio);
    out.fill(Qt::transparent);
    {
        // The painter works in physical pixels, because the ratio is set only after this block has
        // ended it. Size 16 at ratio 2 gives a 32 x 32 canvas, where a 24 x 12 logo is scaled to
        // 32 x 16 and placed at y 8.
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF fitted = QSizeF(renderer.defaultSize()).scaled(QSizeF(out.size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((out.width() - fitted.width()) / 2, (out.height() - fitted.height()) / 2), fitted);
        renderer.render(&painter, target);
        if (isTemplate(vendor)) {
            // SourceIn keeps the alpha already drawn and replaces its colour, so the fill tints
            // the logo and leaves the background transparent.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(out.rect(), ink.text);
        }
    }
    out.setDevicePixelRatio(devicePixelRatio);
    // The whole cache is dropped at 64 entries, which bounds it when sizes, ratios or skins keep
    // changing.
    if (drawn.size() >= 64)
        drawn.clear();
    drawn.insert(key, out);
    return out;
}

}  // namespace modelvendorlogo

ModelVendorLogoView::ModelVendorLogoView(std::optional<ModelChoice> choice, int size, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_choice(std::move(choice)), m_size(size), m_ink(std::move(ink))
{
    setFixedSize(size, size);
    // Mouse events pass through to the widget beneath, so a logo inside a button does not swallow
    // its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ModelVendorLogoView::setChoice(std::optional<ModelChoice> choice)
{
    m_choice = std::move(choice);
    update();
}

void ModelVendorLogoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, modelvendorlogo::pixmap(m_choice, m_size, m_ink, devicePixelRatioF()));
}
