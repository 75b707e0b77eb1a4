#pragma once

#include "ui/attachments/ScreenshotSource.h"
#include "ui/attachments/ScreenshotViewer.h"

#include <QAbstractButton>
#include <QFutureWatcher>
#include <QPointer>
#include <functional>

class QToolButton;

// A chat image as a square tile: a draft's thumbnail at once, a saved image's
// thumbnail decoded off the main thread. A click opens the viewer; the
// context menu and the hover button run the owner's actions.
class ScreenshotTile : public QAbstractButton {
    Q_OBJECT

public:
    ScreenshotTile(ScreenshotSource source, QString name, int side, std::function<void()> remove,
                   std::function<void()> extractText, QWidget* parent = nullptr);

    bool unavailable() const { return m_unavailable; }
    bool hasPixels() const { return !pixels().isNull(); }
    ScreenshotViewer* viewer() const { return m_viewer; }
    // The context menu's entries, in order.
    QStringList menuTitles() const;
    void openViewer();

    QSize sizeHint() const override { return QSize(m_side, m_side); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QImage pixels() const;
    void runMenu(const QString& title);

    ScreenshotSource m_source;
    QString m_name;
    int m_side;
    std::function<void()> m_remove;
    std::function<void()> m_extractText;
    QImage m_savedThumbnail;
    bool m_unavailable = false;
    bool m_loading = false;
    QToolButton* m_removeButton = nullptr;
    QPointer<ScreenshotViewer> m_viewer;
    QFutureWatcher<QImage>* m_watcher = nullptr;
};
