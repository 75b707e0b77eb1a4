#pragma once

#include "ui/kit/SkinPalette.h"

#include <QAbstractButton>
#include <functional>

class ModelSelection;
class RelayQuotaMonitor;
class QLabel;

// The account button of the rail and of the settings center: the app mark,
// and when expanded the current model, its connection and the relay balance.
class AccountRailTrigger : public QAbstractButton {
    Q_OBJECT
public:
    AccountRailTrigger(ModelSelection& selection, RelayQuotaMonitor& monitor, bool expanded, SkinPalette ink = SkinPalette::classic(),
                       QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    QString balance() const;  // empty when none is shown
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ModelSelection& m_selection;
    RelayQuotaMonitor& m_monitor;
    bool m_expanded;
    SkinPalette m_ink;
};
