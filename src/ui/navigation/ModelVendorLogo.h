#pragma once

#include "provider/ModelChoice.h"
#include "provider/ModelVendor.h"
#include "ui/kit/SkinPalette.h"

#include <QPixmap>
#include <QWidget>
#include <optional>

// The vendor's bundled logo (template logos tinted in the skin's text colour),
// or a chip symbol in the muted colour when there is none.
namespace modelvendorlogo {
bool hasImage(ModelVendor vendor);
QPixmap pixmap(const std::optional<ModelChoice>& choice, int size, const SkinPalette& ink, qreal devicePixelRatio = 2.0);
// A vendor's logo; the chip symbol in symbolColour when it has none.
QPixmap pixmap(ModelVendor vendor, int size, const SkinPalette& ink, const QColor& symbolColour, qreal devicePixelRatio = 2.0);
}  // namespace modelvendorlogo

// Draws the logo of a choice in a size x size square; hidden from accessibility.
class ModelVendorLogoView : public QWidget {
    Q_OBJECT
public:
    ModelVendorLogoView(std::optional<ModelChoice> choice, int size, SkinPalette ink = SkinPalette::classic(),
                        QWidget* parent = nullptr);
    void setChoice(std::optional<ModelChoice> choice);
    ModelVendor vendor() const { return modelvendor::identify(m_choice); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ModelChoice> m_choice;
    int m_size;
    SkinPalette m_ink;
};
