#pragma once

#include <QLabel>
#include <QMargins>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QTextDocument;

// The wrapped label of a sent message. The toolkit lays the whole text out
// several times for one hint, again for each height asked and again at the
// first paint; this lays it out once per width it is measured or shown at
// and keeps the heights and the drawn layout, for the hints and the paint, until
// the text, its font or its style changes. Selection, copy, the context menu
// and accessibility stay the toolkit's, which lays its own copy out only
// when the text is used.
class BubbleTextLabel : public QLabel {
    Q_OBJECT

public:
    explicit BubbleTextLabel(const QString& text, QWidget* parent = nullptr);
    ~BubbleTextLabel() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    // The text's width on one line, with its padding, when it is at most
    // limit; limit otherwise. A text whose start is already wider is not laid
    // out on one line.
    int naturalWidthUpTo(int limit);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Layout {
        int textWidth = -1;
        int height = -1;  // of the text at that width; -1 before it is measured
        std::unique_ptr<QTextDocument> document;  // held while it is the one drawn, or until a paint
        bool unwrapped = false;  // no paragraph broken at this width
    };
    // Rich text is left to the toolkit.
    bool ownLayout() const;
    void forgetIfChanged() const;
    void forget() const;
    bool startWiderThan(int limit) const;
    std::unique_ptr<QTextDocument> documentAt(int textWidth, bool wrapped) const;
    QTextDocument* laidOutAt(int textWidth) const;
    // The one-line layout where it measures and draws as the wrapped one would at this width: no line
    // is wider, every paragraph runs left to right from the left edge (a selection is drawn wrapped).
    QTextDocument* unbrokenAt(int textWidth) const;
    int textHeightAt(int textWidth) const;
    QSize extra() const;  // padding, margin and indent around the text
    QRect documentRect() const;

    mutable QString m_measured;  // the text, wrapping and alignment the layouts were made of
    mutable bool m_wrapped = true;
    mutable Qt::Alignment m_alignment;
    QMargins m_margins;  // the padding the one-line width was taken with
    mutable std::array<Layout, 3> m_layouts;
    mutable qsizetype m_next = 0;
    mutable std::optional<int> m_naturalWidth;
    mutable std::unique_ptr<QTextDocument> m_line;  // the text on one line, when it was laid out so
    mutable bool m_lineLeftToRight = false;
    mutable int m_widerThan = -1;  // a limit the text is known to exceed
    bool m_focused = false;        // as the toolkit's text control sees it, for the selection's colours
};
