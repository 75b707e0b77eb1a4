#pragma once

#include "base/CancellationToken.h"
#include "web/ChromeTabPlugin.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// One preview of the user's Chrome within a time limit, so a slow or silent
// browser never holds its caller up.
namespace chromepreview {

// The request: its text, or a failure; the token is cancelled at the time-out.
using Request = std::function<QCoro::Task<QString>(CancellationToken token)>;

inline constexpr qint64 frameTimeoutMs = 1800;

// "screenshot" with "annotate" and "show" = "false" through plugin: the tab's
// picture only while its window already shows it, which is neither raised nor
// focused; the request fails otherwise.
Request screenshot(std::shared_ptr<const ChromeTabPlugin> plugin);

// The request's text (empty text included) when it finishes first; none when
// it fails, or when timeoutMs passes on Clock::current() or stop is cancelled
// first, either of which cancels it. The first to finish decides; the caller
// is not woken early.
QCoro::Task<std::optional<QString>> fetch(qint64 timeoutMs, Request request,
                                          CancellationToken stop = CancellationToken::none());

}  // namespace chromepreview
