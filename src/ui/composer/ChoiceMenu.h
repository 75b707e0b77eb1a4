#pragma once

#include "ui/kit/SkinPalette.h"

#include <QAbstractButton>
#include <QFrame>
#include <functional>
#include <optional>

class QVBoxLayout;

// A floating menu of choices under a muted heading: one row per choice, its
// title over a detail line, the current one ticked. The pointer highlights
// enabled rows; Escape closes. With arrow keys, Up and Down move the highlight
// and Return picks the highlighted row (or closes). Choices go by their index.
class ChoiceMenu : public QFrame {
    Q_OBJECT

public:
    struct Choice {
        QString objectName;
        QString title;
        QString detail;
        QString accessibleDescription;
        bool enabled = true;
    };
    // The metrics and emphasis that tell one menu from another.
    struct Look {
        int headingHeight = 26;
        int spacing = 0;
        int rowHeight = 44;
        int titleTop = 5;
        int detailTop = 23;
        // The current row's title demi-bold and, with its tick, in the highlight colour.
        bool accentCurrent = false;
        std::optional<QColor> border;  // the skin's line when unset
        bool arrowKeys = false;
    };
    struct Actions {
        std::function<void(int)> select;
        std::function<void()> close;
    };

    ChoiceMenu(const QString& heading, const QList<Choice>& choices, std::optional<int> current, Look look,
               Actions actions, SkinPalette ink, QWidget* parent = nullptr);

    QList<QAbstractButton*> rows() const { return m_rows; }
    std::optional<int> highlightedIndex() const { return m_highlighted; }
    // Moves the highlight step enabled rows on from the highlighted (or current) one, wrapping.
    void step(int step);
    void hoverIndex(int index, bool entered);

protected:
    QVBoxLayout* column() const { return m_column; }
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restyle();

    std::optional<int> m_current;
    Look m_look;
    Actions m_actions;
    SkinPalette m_ink;
    QVBoxLayout* m_column;
    std::optional<int> m_highlighted;
    QList<QAbstractButton*> m_rows;
};
