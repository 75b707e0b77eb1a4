#include "ui/navigation/ModelVendorLogo.h"

#include "ui/kit/SettingsSymbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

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

// Built once: the vendors whose logo file is present and readable.
const QHash<QString, QByteArray>& images()
{
    static const QHash<QString, QByteArray> table = [] {
        initVendorLogos();
        QHash<QString, QByteArray> out;
        for (ModelVendor vendor : modelvendor::allCases()) {
            if (vendor == ModelVendor::generic)
                continue;
            QFile file(logoResource(vendor));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray data = file.readAll();
            if (QSvgRenderer(data).isValid())
                out.insert(modelvendor::rawValue(vendor), data);
        }
        return out;
    }();
    return table;
}

}  // namespace

bool hasImage(ModelVendor vendor)
{
    return images().contains(modelvendor::rawValue(vendor));
}

QPixmap pixmap(const std::optional<ModelChoice>& choice, int size, const SkinPalette& ink, qreal devicePixelRatio)
{
    return pixmap(modelvendor::identify(choice), size, ink, ink.muted, devicePixelRatio);
}

QPixmap pixmap(ModelVendor vendor, int size, const SkinPalette& ink, const QColor& symbolColour, qreal devicePixelRatio)
{
    const auto found = images().constFind(modelvendor::rawValue(vendor));
    if (found == images().constEnd())
        return settingssymbols::pixmap(QStringLiteral("cpu"), size, symbolColour, devicePixelRatio);
    QSvgRenderer renderer(found.value());
    QPixmap out(QSize(size, size) * devicePixelRatio);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF fitted = QSizeF(renderer.defaultSize()).scaled(QSizeF(out.size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((out.width() - fitted.width()) / 2, (out.height() - fitted.height()) / 2), fitted);
        renderer.render(&painter, target);
        if (isTemplate(vendor)) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(out.rect(), ink.text);
        }
    }
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

}  // namespace modelvendorlogo

ModelVendorLogoView::ModelVendorLogoView(std::optional<ModelChoice> choice, int size, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_choice(std::move(choice)), m_size(size), m_ink(std::move(ink))
{
    setFixedSize(size, size);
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
