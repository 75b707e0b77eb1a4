#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>

// A flat composer control: an optional symbol and text on a rounded (or
// round) fill. The fill, colours and hover report are set by its owner, so
// the window state decides the highlight.
class ComposerButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ComposerButton(QWidget* parent = nullptr);

    // A symbol name of the bundled icons, else drawn as its glyph.
    void setSymbol(const QString& symbol, int size = 13);
    const QString& symbol() const { return m_symbol; }
    void setLabel(const QString& text, int pixelSize = 12, QFont::Weight weight = QFont::Medium);
    // The label, a model's or the user's text, may be cut with "…" down to
    // its first two characters where the button gets less than its whole width.
    void setLabelShrinks(bool shrinks);
    // The label as drawn at the button's width.
    QString shownLabel() const;
    void setTrailingSymbol(const QString& symbol, int size = 9);
    void setColors(const QColor& foreground, const QColor& fill);
    void setRadius(double radius) { m_radius = radius; update(); }
    void setRound(bool round) { m_round = round; update(); }
    void setPadding(int horizontal) { m_padding = horizontal; updateGeometry(); }
    void setSpacing(int spacing) { m_spacing = spacing; updateGeometry(); }
    void setHeight(int height);
    void setMinimumContentWidth(int width) { m_minWidth = width; updateGeometry(); }
    // Room kept before the content (for a child drawn there).
    void setLeadingInset(int inset) { m_leading = inset; updateGeometry(); update(); }
    void setHoverReport(std::function<void(bool)> report) { m_hover = std::move(report); }
    bool hovered() const { return m_hovered; }
    QColor fill() const { return m_fill; }
    QColor foreground() const { return m_foreground; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The glyph drawn for a symbol the bundled icons lack.
    static QString glyph(const QString& symbol);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
    int m_symbolSize = 13;
    QString m_trailing;
    int m_trailingSize = 9;
    QFont m_font;
    QColor m_foreground = QColor(0x1C, 0x19, 0x17);
    QColor m_fill = Qt::transparent;
    double m_radius = 8;
    bool m_round = false;
    int m_padding = 6;
    int m_spacing = 4;
    int m_height = 28;
    int m_minWidth = 0;
    int m_leading = 0;
    bool m_shrinks = false;
    bool m_hovered = false;
    std::function<void(bool)> m_hover;
};
