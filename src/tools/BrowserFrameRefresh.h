#pragma once

#include "base/CancellationToken.h"
#include "base/RunContext.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

class Browser;
class Workspace;

// A new picture of the in-app browser's page for the visual snapshot of the
// running step of context's run: only for steps with a browser snapshot, the page's cursor hidden
// around the picture (and told where it stands), and nothing kept when the
// step, the tab or the page changed meanwhile.
class BrowserFrameRefresh {
public:
    struct Frame {
        QString title;
        QString url;
        std::optional<QString> dataURL;
        QImage frame;
        std::optional<QJsonObject> cursor;  // the cursor's report: x, y, pulse
        RunContext context;                 // the run whose step it shows
    };
    // Where frames go: the live monitor's update of the current step. None: no frames are taken.
    using Sink = std::function<void(Frame frame)>;

    static constexpr int maxWidth = 1280;

    BrowserFrameRefresh(Workspace& workspace, Browser& browser, Sink sink = {});

    void setSink(Sink sink) { m_sink = std::move(sink); }
    QCoro::Task<> refresh(RunContext context, CancellationToken cancellation = CancellationToken::none());

private:
    Workspace& m_workspace;
    Browser& m_browser;
    Sink m_sink;
};
