#pragma once

#include "provider/ModelChoice.h"
#include "ui/kit/SkinPalette.h"

#include <QWidget>
#include <optional>

// The square badge heading a connection row: the vendor logo, or the app mark without a choice.
class VendorBadge : public QWidget {
    Q_OBJECT
public:
    VendorBadge(std::optional<ModelChoice> choice, int size, SkinPalette ink, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ModelChoice> m_choice;
    int m_size;
    SkinPalette m_ink;
};
