#pragma once

#include "trace/OperationVisualSnapshot.h"

#include <QIcon>
#include <QWidget>
#include <optional>

// The icon of the application a snapshot is about: the desktop entry's icon
// from the icon theme when there is one, the drawn browser mark for Chrome
// without one, else a gradient tile with a window or compass symbol. Sized
// by its caller; repaints only when the snapshot's source or id changes.
class ActivityAppIconView : public QWidget {
public:
    explicit ActivityAppIconView(const OperationVisualSnapshot& snapshot, QWidget* parent = nullptr);

    void setSnapshot(const OperationVisualSnapshot& snapshot);

    // The theme icon of the snapshot's application, through a shared cache;
    // none (and nothing cached) when the system has none.
    static std::optional<QIcon> nativeIcon(const OperationVisualSnapshot& snapshot);
    // What is drawn: "native", "mark", "macwindow" or "safari.fill".
    QString form() const;

    static void drawBrowserMark(QPainter& painter, const QRectF& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OperationVisualSnapshot::Source m_source;
    std::optional<QString> m_bundleID;
};
