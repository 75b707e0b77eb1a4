#pragma once

#include <QLabel>
#include <QString>

// One line of text cut with an ellipsis where it does not fit; the full text is its tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    ElidedLabel(QString text, Qt::TextElideMode mode, QWidget* parent);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QString m_full;
    Qt::TextElideMode m_mode;
};
