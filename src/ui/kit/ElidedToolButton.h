#pragma once

#include <QString>
#include <QToolButton>

// A tool button whose title, from a model's, the user's or a file's text, is
// cut with an ellipsis where the button is narrower than the whole title; it
// asks for room for the whole title but may shrink to a few characters.
class ElidedToolButton : public QToolButton {
    Q_OBJECT

public:
    explicit ElidedToolButton(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    const QString& title() const { return m_title; }
    // The title as drawn now.
    QString shownTitle() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The button's width beyond its title's.
    int chrome() const;

    QString m_title;
};
