#pragma once

#include <QAbstractButton>
#include <QWidget>

class QSpacerItem;

class DesktopView;

// One module button of the rail: drawn artwork or a symbol, a rounded fill
// when it stands for the module shown.
class RailButton : public QAbstractButton {
    Q_OBJECT

public:
    RailButton(DesktopView& view, const QString& title, const QString& glyph, bool selected, QWidget* parent);
    bool isSelectedModule() const { return m_selected; }
    QSize sizeHint() const override { return QSize(36, 36); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesktopView& m_view;
    QString m_glyph;
    bool m_selected;
};

// The column of module buttons of the software-engineering layout.
class NavigationRail : public QWidget {
    Q_OBJECT

public:
    explicit NavigationRail(DesktopView& view, QWidget* parent = nullptr);
    void rebuild();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesktopView& m_view;
    QWidget* m_buttons = nullptr;
    QWidget* m_account = nullptr;
    QSpacerItem* m_accountGap = nullptr;
};
