/*
 * Declares a button that holds a connection and an optional model choice, and tracks a popover, a
 * model picker and a check view. The three are QPointers, which turn null once their widget is
 * destroyed, so showing() follows the popover's lifetime and picker() and checkView() can return
 * null.
 */
#pragma once

#include "provider/ModelChoice.h"
#include "ui/kit/SkinPalette.h"

#include "ui/integrity/IntegrityCheckView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QPointer>
#include <optional>

class Connections;

// "体检" in a connection's header: opens the check-up of one of the
// connection's enabled models in a popover.
class IntegrityCheckButton : public QAbstractButton {
    Q_OBJECT
public:
    IntegrityCheckButton(APIConnection connection, std::optional<ModelChoice> current, Connections& connections,
                         SkinPalette ink, QWidget* parent = nullptr);

    bool showing() const { return m_popover != nullptr; }
    const QString& model() const { return m_model; }
    // Picks another model in the open popover.
    void pick(const QString& model);
    IntegrityCheckView* checkView() const { return m_check; }
    QComboBox* picker() const { return m_picker; }

    QSize sizeHint() const override;
    // Equal to the size hint, so a layout does not squeeze the button below its preferred size.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void clickedOnce();
    void open();
    void placeCheckView();
    QFont labelFont() const;

    APIConnection m_connection;
    std::optional<ModelChoice> m_current;
    // Held by reference: it must outlive the button.
    Connections& m_connections;
    SkinPalette m_ink;
    QString m_model;
    QPointer<QFrame> m_popover;
    QPointer<QComboBox> m_picker;
    QPointer<IntegrityCheckView> m_check;
};
