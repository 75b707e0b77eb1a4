#pragma once

#include <QPointer>
#include <QWidget>

// The place of the selected tab's page in the pane: a container that holds
// one tab's view, filling it. Attaching another view moves it in and the
// previous one out; the views live on in their tabs, with their pages,
// scroll positions and form contents.
class WebSurface : public QWidget {
    Q_OBJECT

public:
    explicit WebSurface(QWidget* parent = nullptr);
    ~WebSurface() override;

    void attach(QWidget* view);
    QWidget* attached() const { return m_view; }

private:
    void release();

    QPointer<QWidget> m_view;
};
