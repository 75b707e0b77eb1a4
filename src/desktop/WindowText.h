#pragma once

#include "base/Access.h"
#include "base/CancellationToken.h"
#include "base/ToolCallbacks.h"
#include "desktop/DesktopControls.h"
#include "desktop/DesktopPermission.h"
#include "desktop/DesktopSystem.h"
#include "platform/Accessibility.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <functional>
#include <optional>
#include <utility>

// read_window_text: the visible text of another application's window by
// single-window capture and on-device text recognition (a covered window is
// raised first where no compositor keeps its pixels); and the silent
// capture of a desktop step's window for the live monitor.
class WindowText {
public:
    using OnFrame = std::function<void(const VisualTarget&, const QImage&)>;
    using Recognize = std::function<QCoro::Task<QString>(QImage image)>;

    // recognize: none means Tesseract off the main thread.
    WindowText(Accessibility& accessibility, DesktopSystem& system, Recognize recognize = {});

    static QJsonObject definition();
    // W × H scaled by min(maxDimension / max(W, H), 2), each side at least 1.
    static QSize captureSize(QSizeF frame, int maxDimension);

    QCoro::Task<QString> perform(QJsonObject arguments, Access mode, AuthorizeCallback authorize, OnFrame onFrame,
                                 ApproveCallback approve, CancellationToken cancellation);
    // Never throws, never prompts: nothing without screen capture, a live
    // application or a visible window.
    QCoro::Task<std::optional<std::pair<QImage, VisualTarget>>> silentFrame(VisualTarget target,
                                                                             CancellationToken cancellation);

    // Tesseract's text of image, recognised off the main thread.
    static QCoro::Task<QString> recognize(QImage image);

private:
    QList<X11Window> candidates(qint64 pid);
    // window, brought to the front and repainted first when others cover it
    // and their pixels would be read instead; throws when it stays covered
    // or goes.
    QCoro::Task<X11Window> uncovered(X11Window window, CancellationToken cancellation);

    Accessibility& m_accessibility;
    DesktopSystem& m_system;
    Recognize m_recognize;
};
