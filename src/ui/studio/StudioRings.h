#pragma once

#include "provider/ModelVendor.h"
#include "ui/kit/SkinPalette.h"

#include <QWidget>
#include <optional>

// The vendor seals of a studio turn: the creator's disc and, overlapping it
// by 3 points, the partner's; hidden from accessibility.
class StudioRings : public QWidget {
    Q_OBJECT

public:
    StudioRings(ModelVendor creator, std::optional<ModelVendor> partner, int size, SkinPalette ink,
                QWidget* parent = nullptr);

    ModelVendor creator() const { return m_creator; }
    std::optional<ModelVendor> partner() const { return m_partner; }
    int seal() const { return m_size; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintSeal(QPainter& painter, ModelVendor vendor, double x) const;

    ModelVendor m_creator;
    std::optional<ModelVendor> m_partner;
    int m_size;
    SkinPalette m_ink;
};
