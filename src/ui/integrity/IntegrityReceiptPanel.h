#pragma once

#include "integrity/ExecutionIntegrityReceipt.h"
#include "provider/ModelChoice.h"
#include "ui/kit/SkinPalette.h"

#include "ui/integrity/IntegrityCheckView.h"

#include <QFrame>
#include <QPointer>
#include <optional>

class Connections;
class QVBoxLayout;

// The receipt of a run request by request: the channel, the requested and the
// returned model, the effort and its fallback, the reasoning trace, a note on
// what the check cannot prove, and the check-up of the shown request's target.
class IntegrityReceiptPanel : public QFrame {
    Q_OBJECT
public:
    IntegrityReceiptPanel(ExecutionIntegrityReceipt receipt, Connections& connections, SkinPalette ink,
                          QWidget* parent = nullptr);

    // The host's receipt at each redraw; a growing run keeps the choice made.
    void setReceipt(const ExecutionIntegrityReceipt& receipt);
    // Shows the request at a zero-based position, as the picker does.
    void select(qsizetype position);
    qsizetype shownPosition() const;
    // The check-up of the shown request, none while its target is gone.
    IntegrityCheckView* checkView() const { return m_check; }

private:
    void rebuild();
    void decideCheckArea();

    ExecutionIntegrityReceipt m_receipt;
    Connections& m_connections;
    SkinPalette m_ink;
    std::optional<qsizetype> m_selected;
    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_checkArea = nullptr;
    QPointer<IntegrityCheckView> m_check;
    // What the check view was made for: the position and the target.
    std::optional<std::pair<qsizetype, ModelChoice>> m_checkFor;
};
