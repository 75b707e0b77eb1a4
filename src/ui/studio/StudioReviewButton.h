#pragma once

#include "ui/studio/StudioReviewActions.h"
#include "ui/kit/SkinPalette.h"

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

// The capsule that starts a cross review: one click for the default
// reviewer, or a reviewer picked from its menu when two or more are offered.
// Disabled while a review of the turn runs.
class StudioReviewButton : public QWidget {
    Q_OBJECT

public:
    StudioReviewButton(StudioReviewActions actions, SkinPalette ink, QWidget* parent = nullptr);

    // "向「连接 · 模型」发送…" or "设置可用的审查模型".
    static QString toolTip(const std::optional<ModelChoice>& preferred);
    // "模型 · 连接", with "  ✓" for the preferred model.
    static QString entryTitle(const ModelChoice& choice, const std::optional<ModelChoice>& preferred);

    QPushButton* mainButton() const { return m_main; }
    QToolButton* menuButton() const { return m_menuButton; }
    QMenu* menu() const { return m_menu; }
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StudioReviewActions m_actions;
    SkinPalette m_ink;
    QString m_symbol;
    QPushButton* m_main;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
};
