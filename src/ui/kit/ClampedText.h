#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>

// Plain text on at most maxLines lines, broken between words or, for a word
// wider than the line, anywhere; what does not fit ends in "…". Only the lines
// shown are laid out, so a long text costs what two lines cost, and the
// widget never asks for more width than one character.
class ClampedText : public QWidget {
    Q_OBJECT

public:
    ClampedText(QString text, int maxLines, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // The lines as drawn at the widget's width, the last one cut with "…" when the text goes on.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList linesFor(int width) const;

    QString m_text;
    int m_maxLines;
    // The lines already laid out, by width.
    mutable QList<std::pair<int, QStringList>> m_lines;
};
