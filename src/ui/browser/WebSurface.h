#pragma once

#include <QPointer>
#include <QWidget>

// The place of the selected tab's page in the pane: a container that holds
// one tab's view, filling it. Attaching another view moves it in and the
// previous one out; the views live on in their tabs, with their pages,
// scroll positions and form contents. While the surface is hidden its view
// may be lent out (a picture of the page is painted off screen); it comes
// back when the surface is shown.
class WebSurface : public QWidget {
    Q_OBJECT

public:
    explicit WebSurface(QWidget* parent = nullptr);
    ~WebSurface() override;

    void attach(QWidget* view);
    QWidget* attached() const { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void take(QWidget* view);
    void release();

    QPointer<QWidget> m_view;
};
