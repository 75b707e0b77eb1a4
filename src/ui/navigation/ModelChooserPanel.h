#pragma once

#include "provider/ModelChoice.h"
#include "ui/kit/SkinPalette.h"

#include <QFrame>
#include <functional>
#include <optional>

class QVBoxLayout;

// The pop-up list of models: one row per given choice, the current one
// ticked, and "管理 API 连接…" at the foot when manage is given. It owns no data.
class ModelChoicePanel : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<QString(const QString&)> name;  // name of a model without alias
        std::function<void(const ModelChoice&)> select;
        std::function<void()> manage;                  // optional
        std::function<void()> close;
    };

    ModelChoicePanel(QList<ModelChoice> choices, std::optional<ModelChoice> current, Actions actions,
                     SkinPalette ink = SkinPalette::classic(), QWidget* parent = nullptr);

    // The row buttons, in order (for the host and tests).
    QList<QWidget*> rows() const { return m_rows; }
    const std::optional<ModelChoice>& hovered() const { return m_hovered; }
    void hover(const ModelChoice& choice, bool entered);
    // Sizes and places the panel in its parent for a trigger at anchor (parent coordinates).
    void placeAbove(const QRectF& anchor);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    QList<ModelChoice> m_choices;
    std::optional<ModelChoice> m_current;
    Actions m_actions;
    SkinPalette m_ink;
    std::optional<ModelChoice> m_hovered;
    QList<QWidget*> m_rows;
};
