#pragma once

#include <QAbstractButton>
#include <functional>

// One row of a module sidebar: icon, title, selection fill and hover fill.
class ModuleSidebarRow : public QAbstractButton {
    Q_OBJECT

public:
    ModuleSidebarRow(const QString& title, const QString& symbol, bool selected, bool drive, QColor selectedFill,
                     std::function<void()> action, QWidget* parent = nullptr);

    bool isSelectedRow() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
    bool m_selected;
    bool m_drive;
    QColor m_selectedFill;
    bool m_hovered = false;
};

// The heading of a group of sidebar rows.
class ModuleSidebarHeading : public QWidget {
    Q_OBJECT

public:
    explicit ModuleSidebarHeading(const QString& title, QWidget* parent = nullptr);
};
