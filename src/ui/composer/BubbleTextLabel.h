#pragma once

#include <QLabel>
#include <QMargins>
#include <QString>

#include <array>
#include <optional>

// The wrapped label of a sent message. The toolkit lays the whole text out
// again at each height it is asked for (and once more to go back to the width
// it shows); this keeps the heights of the last few widths and the width of
// the text on one line, until the text, its font or its style changes.
class BubbleTextLabel : public QLabel {
    Q_OBJECT

public:
    explicit BubbleTextLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;
    // The text's width on one line, with its padding, when it is at most
    // limit; limit otherwise. A text whose start is already wider is not laid
    // out on one line.
    int naturalWidthUpTo(int limit);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Measure {
        int width = -1;
        int height = 0;
    };
    void forgetIfChanged() const;
    void forget() const;
    bool startWiderThan(int limit) const;

    mutable QString m_measured;  // the text and wrapping the measures were taken of
    mutable bool m_wrapped = true;
    mutable QMargins m_margins;
    mutable int m_leastWidth = 0;
    mutable std::array<Measure, 4> m_heights;
    mutable qsizetype m_next = 0;
    mutable std::optional<int> m_naturalWidth;
    mutable int m_widerThan = -1;  // a limit the text is known to exceed
};
