#pragma once

#include "ui/attachments/ScreenshotSource.h"

#include <QDialog>
#include <QFutureWatcher>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;

// An attached or sent image enlarged in a window-modal sheet: fitted to the
// sheet, or at actual size in a scroll area. Decodes the full image once per
// opening, off the main thread.
class ScreenshotViewer : public QDialog {
    Q_OBJECT

public:
    ScreenshotViewer(ScreenshotSource source, QString name, std::function<void()> extractText, QWidget* parent);

    // The sheet's size for a reference window of size window (none: no window).
    static QSize sizeFor(std::optional<QSize> window);

    bool loaded() const { return m_loaded; }
    bool zoomed() const { return m_zoomed; }
    QPushButton* zoomButton() const { return m_zoom; }
    QPushButton* textButton() const { return m_text; }
    QString statusText() const;

private:
    void showResult(QImage image);
    void applyZoom();

    ScreenshotSource m_source;
    std::function<void()> m_extractText;
    QImage m_pixels;
    bool m_loaded = false;
    bool m_zoomed = false;
    QPushButton* m_zoom = nullptr;
    QPushButton* m_text = nullptr;
    QLabel* m_fit = nullptr;
    QLabel* m_actual = nullptr;
    QLabel* m_status = nullptr;
    QScrollArea* m_scroll = nullptr;
    QStackedLayout* m_stack = nullptr;
    QFutureWatcher<QImage> m_watcher;
};
