#pragma once

#include "provider/ModelChoice.h"
#include "ui/kit/SkinPalette.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QPushButton;

// The on/off capsule of a model row.
class ModelSwitch : public QAbstractButton {
    Q_OBJECT
public:
    ModelSwitch(bool on, SkinPalette ink, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {27, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on;
    SkinPalette m_ink;
};

// One model of a list in the models settings: logo, name with the "默认" badge,
// subtitle, hover actions and the enabled switch. It only calls its actions.
class IslandModelRow : public QWidget {
    Q_OBJECT
public:
    IslandModelRow(ModelChoice choice, bool current, std::function<void()> use, std::function<void()> edit,
                   std::function<void()> toggle, SkinPalette ink, QWidget* parent = nullptr);

    static QString subtitle(const ModelChoice& choice);
    QPushButton* useButton() const { return m_use; }
    QPushButton* editButton() const { return m_edit; }
    ModelSwitch* enableSwitch() const { return m_switch; }
    // Screen reader on: the hover actions stay visible.
    void setActionsAlwaysVisible(bool visible);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showActions(bool shown);

    QPushButton* m_use = nullptr;
    QPushButton* m_edit = nullptr;
    ModelSwitch* m_switch = nullptr;
    bool m_always = false;
};
