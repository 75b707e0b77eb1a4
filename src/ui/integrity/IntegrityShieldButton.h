#pragma once

#include "integrity/ExecutionIntegrityReceipt.h"
#include "ui/kit/SkinPalette.h"

#include "ui/integrity/IntegrityReceiptPanel.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

class Connections;

// The shield badge of a run: the worst status among its requests as a small
// capsule; a click opens the receipt panel below it.
class IntegrityShieldButton : public QAbstractButton {
    Q_OBJECT
public:
    IntegrityShieldButton(ExecutionIntegrityReceipt receipt, Connections& connections, SkinPalette ink,
                          QWidget* parent = nullptr);

    // The host's receipt at each redraw; an open panel follows it.
    void setReceipt(const ExecutionIntegrityReceipt& receipt);
    const ExecutionIntegrityReceipt& receipt() const { return m_receipt; }
    ExecutionIntegrityReceipt::Status status() const;
    bool showing() const { return m_popover != nullptr; }
    IntegrityReceiptPanel* panel() const { return m_panel; }
    // Whether the label fits beside the symbol at the current width.
    bool showsLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();
    void describe();
    QFont labelFont() const;

    ExecutionIntegrityReceipt m_receipt;
    Connections& m_connections;
    SkinPalette m_ink;
    QPointer<QFrame> m_popover;
    QPointer<IntegrityReceiptPanel> m_panel;
};
