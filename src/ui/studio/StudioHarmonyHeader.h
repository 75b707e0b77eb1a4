#pragma once

#include "integrity/ExecutionIntegrityReceipt.h"
#include "provider/ModelVendor.h"
#include "studio/records/StudioHarmonyReport.h"
#include "ui/kit/SkinPalette.h"

#include <QFrame>
#include <optional>

class Connections;
class IntegrityShieldButton;
class QLabel;
class StudioFitChoice;
class StudioRings;

// The head of a reply a partner model reviewed: both vendor seals, the title
// "合璧协作交付", creator and reviewer, the review's outcome and, with a
// receipt, its shield button. The step row gives way to the outcome alone
// when it does not fit.
class StudioHarmonyHeader : public QFrame {
    Q_OBJECT

public:
    StudioHarmonyHeader(StudioHarmonyReport report, std::optional<ExecutionIntegrityReceipt> receipt,
                        Connections* connections, SkinPalette ink, QWidget* parent = nullptr);

    // Passed: the shown verdict is approved and the review has no error.
    static bool passed(const StudioHarmonyReport& report);
    static QColor resultColor(const StudioHarmonyReport& report);
    static QString resultSymbol(const StudioHarmonyReport& report);
    static QString resultToolTip(const StudioHarmonyReport& report);
    // The seal's vendor of a stored id; generic for none or an unknown one.
    static ModelVendor vendor(const std::optional<QString>& id);

    StudioRings* rings() const { return m_rings; }
    QLabel* names() const { return m_names; }
    IntegrityShieldButton* shield() const { return m_shield; }
    QWidget* steps() const { return m_steps; }
    QWidget* result() const { return m_result; }
    bool showsSteps() const;
    // Clips the block to a rounded rectangle of this radius (0: square).
    void setCornerRadius(double radius);

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* resultLabel() const;

    StudioHarmonyReport m_report;
    SkinPalette m_ink;
    double m_radius = 0;
    StudioRings* m_rings;
    QLabel* m_names;
    IntegrityShieldButton* m_shield = nullptr;
    QWidget* m_steps;
    QWidget* m_result;
    StudioFitChoice* m_line;
};
