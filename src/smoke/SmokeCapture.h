#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>

class QWidget;

namespace LiveStudioSmoke {

// Saves a PNG of host at no less than two pixels per point: the widget tree
// rendered, then every visible web view's own grab painted over its place,
// clipped to the part that shows (rendering alone leaves web views blank).
// Returns how many web views were drawn. Throws Failure when the picture
// cannot be made, and the file error of the atomic write as it comes.
QCoro::Task<int> captureWindow(QWidget* host, QString path);

// Waits, at most limit, until host shows a web view, none is loading, and
// each one's grab is more than one flat colour: a busy machine can take
// seconds to load a page and more to paint its first frame.
QCoro::Task<> webViewsShown(QWidget* host, std::chrono::milliseconds limit);

// Whether root shows the right pane beside the chat: a visible split handle
// more than 450 points from root's left edge.
bool hasSplit(QWidget* root);

}  // namespace LiveStudioSmoke
