#pragma once

#include "ui/inspector/WorkbenchStatus.h"
#include "ui/kit/SkinPalette.h"

#include <QAbstractButton>

class QLabel;

// The workbench's foot: the verification status with its symbol and colour,
// the snapshot count, and a click anywhere that opens the verification mode.
class WorkbenchStatusStrip : public QAbstractButton {
    Q_OBJECT

public:
    explicit WorkbenchStatusStrip(SkinPalette ink, QWidget* parent = nullptr);

    void apply(const WorkbenchStatus& status);
    const WorkbenchStatus& status() const { return m_status; }
    QLabel* statusText() const { return m_text; }
    QLabel* snapshotText() const { return m_snapshotText; }
    QLabel* snapshotIcon() const { return m_snapshotIcon; }
    // The colour of a status: its tone's, else the muted one.
    QColor colorOf(const WorkbenchStatus& status) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    SkinPalette m_ink;
    WorkbenchStatus m_status;
    bool m_applied = false;
    QLabel* m_icon;
    QLabel* m_text;
    QLabel* m_snapshotIcon;
    QLabel* m_snapshotText;
    QLabel* m_chevron;
};
