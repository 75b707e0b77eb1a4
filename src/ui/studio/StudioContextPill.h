#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

// A capsule showing one context item: its symbol, its title on one line
// (shortened in the middle) and, when remove is given, a control removing it.
class StudioContextPill : public QWidget {
    Q_OBJECT

public:
    StudioContextPill(const QString& title, const QString& symbol, std::function<void()> remove,
                      QWidget* parent = nullptr);

    QToolButton* removeButton() const { return m_remove; }
    QString title() const { return m_title; }
    // #F9CC8E under a dark appearance, #88470F otherwise.
    static QColor ink(bool dark);
    // The text drawn for a symbol the bundled icons lack.
    static QString glyph(const QString& symbol);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutTitle();

    QString m_title;
    QLabel* m_symbol;
    QLabel* m_text;
    QToolButton* m_remove = nullptr;
};
