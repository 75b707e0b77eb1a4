/*
 * Reads the text of an application's window by capturing its pixels and running a recognizer on
 * them, and supplies quiet captures for the live monitor. The reading path goes through approval,
 * screen permission, the choice of a window, bringing it forward if it is covered, capture and
 * recognition, with errors thrown to the caller. The quiet path asks for nothing, does not raise a
 * window and answers with an empty result when no picture can be had. Both pick from the same
 * filtered window list and scale their captures the same way.
 */
#include "desktop/WindowText.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "desktop/ControlRules.h"
#include "desktop/WindowInspection.h"
#include "platform/TextRecognizer.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace {

// Upper bounds in pixels for the longer side of a capture: the first for recognition, the second
// for the monitor.
constexpr int toolDimension = 2800;
constexpr int silentDimension = 1280;
// The size of the looks that tell a raised window's repaint.
constexpr int lookDimension = 400;

WorkspaceError noApp()
{
    return WorkspaceError(QStringLiteral("请先选择一个正在运行的应用。"));
}

WorkspaceError closed()
{
    return WorkspaceError(QStringLiteral("该窗口已经关闭或不再可见。"));
}

WorkspaceError stillCovered()
{
    return WorkspaceError(QStringLiteral("该窗口被其他窗口遮挡，无法读取它的文字。请把它移到最前面后重试。"));
}

// An ordinary shown window in front of window (the list is front to back) overlaps it.
bool covered(const QList<X11Window>& frontToBack, const X11Window& window)
{
    for (const X11Window& other : frontToBack) {
        // Whatever follows in the list lies behind window, so the search can end here.
        if (other.id == window.id)
            return false;
        if (other.normal && !other.hidden && other.frame.intersects(window.frame))
            return true;
    }
    // Reached only if window is not in the list; it then counts as uncovered.
    return false;
}

}  // namespace

WindowText::WindowText(Accessibility& accessibility, DesktopSystem& system, Recognize recognize)
    : m_accessibility(accessibility), m_system(system), m_recognize(std::move(recognize))
{
    // An empty callback falls back to the built-in recognizer, so m_recognize can be called
    // without a check.
    if (!m_recognize)
        m_recognize = [](QImage image) { return WindowText::recognize(std::move(image)); };
}

QJsonObject WindowText::definition()
{
    const QJsonObject parameters{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject{{QStringLiteral("bundle_id"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}},
                     {QStringLiteral("window_id"), QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")}}}}},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("bundle_id")}},
        {QStringLiteral("additionalProperties"), false}};
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("function")},
        {QStringLiteral("function"),
         QJsonObject{{QStringLiteral("name"), QStringLiteral("read_window_text")},
                     {QStringLiteral("description"),
                      QStringLiteral("在本机 OCR 识别指定应用可见窗口的文字，并将识别到的文字交给模型。多个窗口时先按提示选 window_id。"
                                     "需要图像识别时可直接调用，Tamsel 会在需要时发起系统授权并等待。")},
                     {QStringLiteral("parameters"), parameters}}}};
}

// Scales a frame so that its longer side fits maxDimension, enlarging at most twofold. With a
// limit of 2800, 1000 by 500 becomes 2000 by 1000; with 1280, 2560 by 1440 becomes 1280 by 720.
// Each side is at least 1, and a frame without extent gives 1 by 1.
QSize WindowText::captureSize(QSizeF frame, int maxDimension)
{
    const double longer = std::max(frame.width(), frame.height());
    if (longer <= 0)
        return QSize(1, 1);
    const double scale = std::min(maxDimension / longer, 2.0);
    return QSize(std::max(1, int(frame.width() * scale)), std::max(1, int(frame.height() * scale)));
}

// The application's ordinary, shown windows larger than one pixel each way. They keep the system's
// front-to-back order, which silentFrame relies on when it takes the first.
QList<X11Window> WindowText::candidates(qint64 pid)
{
    QList<X11Window> list;
    for (const X11Window& window : m_system.windows())
        if (window.pid == pid && window.normal && !window.hidden && window.frame.width() > 1
            && window.frame.height() > 1)
            list.append(window);
    return list;
}

QCoro::Task<QString> WindowText::perform(QJsonObject arguments, Access mode, AuthorizeCallback authorize,
                                         OnFrame onFrame, ApproveCallback approve, CancellationToken cancellation)
{
    const QJsonValue bundle = arguments.value(u"bundle_id");
    const QString id = bundle.isString() ? bundle.toString() : QString();
    // A missing, non-text, empty or overlong id (more than 239 bytes in UTF-8) ends in the same
    // error as an application that is not running.
    if (id.isEmpty() || text::utf8Size(id) > 239)
        throw noApp();
    std::optional<RunningApplication> app;
    // Running applications come front to back, so of several live instances with this id the
    // front-most is taken.
    for (const RunningApplication& running : m_system.running())
        if (running.id == id && m_system.alive(running.pid)) {
            app = running;
            break;
        }
    if (!app)
        throw noApp();
    const QString name = !app->name.isEmpty() ? app->name : id;
    std::optional<quint32> windowID;
    const QJsonValue windowValue = arguments.value(u"window_id");
    if (windowValue.isDouble()) {
        const double number = windowValue.toDouble();
        // Only a whole number that fits 32 bits is taken. Anything else, such as 12.5, leaves
        // windowID empty and the call goes on as if none was given.
        if (number >= 0 && number <= 4294967295.0 && std::floor(number) == number)
            windowID = quint32(number);
    }
    // Full access skips this question, but not the screen permission below.
    if (mode != Access::full) {
        QStringList detail = {name, id};
        if (windowID)
            detail.append(QStringLiteral("窗口 ID ") + QString::number(*windowID));
        co_await approve(QStringLiteral("识别此应用窗口的可见文字并交给模型"), detail.join(QLatin1Char('\n')),
                         QStringLiteral("text.viewfinder"));
    }
    // The approval may have taken a while, so cancellation is checked before the permission is
    // requested.
    cancellation.throwIfCancelled();
    co_await authorize(DesktopPermission::screen, name);
    // Listed only after both waits, because windows can open, close or move while the user
    // decides.
    const QList<X11Window> list = candidates(app->pid);
    X11Window chosen;
    if (!windowID) {
        if (list.isEmpty())
            throw WorkspaceError(QStringLiteral("此应用没有可见的窗口。"));
        // Several windows and no choice: the answer is a list of at most 30 ids and titles, and
        // nothing is captured. The caller is expected to call again with a window_id.
        if (list.size() > 1) {
            QStringList lines;
            for (const X11Window& window : list.mid(0, 30))
                lines.append(QString::number(window.id) + QStringLiteral(" · ")
                             + (window.title.isEmpty() ? QStringLiteral("窗口") : window.title));
            co_return QStringLiteral("请选择 window_id：\n") + lines.join(QLatin1Char('\n'));
        }
        chosen = list.first();
    } else {
        // The search covers only this application's candidates, so the id of another application's
        // window gives the closed error too.
        auto found = std::find_if(list.cbegin(), list.cend(), [&](const X11Window& w) { return w.id == *windowID; });
        if (found == list.cend())
            throw closed();
        chosen = *found;
    }
    // The returned window carries fresh bounds if it had to be raised, and the capture size and
    // target below build on them.
    chosen = co_await uncovered(chosen, cancellation);
    const QImage picture = m_system.capture(chosen.id, captureSize(chosen.frame.size(), toolDimension));
    if (picture.isNull())
        throw WorkspaceError(QStringLiteral("无法截取该窗口的画面。"));
    cancellation.throwIfCancelled();
    VisualTarget target;
    target.app = *app;
    target.windowTitle = chosen.title;
    target.windowFrame = QRectF(chosen.frame);
    target.screenPoint = restingPoint(QRectF(chosen.frame));
    // The picture goes to the monitor before recognition starts, so it shows even if recognition
    // then fails or is cancelled.
    if (onFrame)
        onFrame(target, picture);
    const QString recognised = co_await m_recognize(picture);
    cancellation.throwIfCancelled();
    if (recognised.isEmpty())
        co_return QStringLiteral("没有识别到可见文字。");
    co_return text::graphemePrefix(recognised, 24000);
}

// Returns the window once its pixels can be read, raising it if needed. Throws when it closes, is
// hidden or stays covered.
QCoro::Task<X11Window> WindowText::uncovered(X11Window window, CancellationToken cancellation)
{
    // Nothing is raised when covered windows can be captured anyway or when nothing overlaps this
    // one.
    if (m_system.capturesCoveredWindows() || !covered(m_system.windows(), window))
        co_return window;
    // Without a compositor the covered part reads as what covers it: the
    // window comes to the front first, as a person would bring it.
    const QImage coveredLook = m_system.capture(window.id, captureSize(window.frame.size(), lookDimension));
    // Success means only that the request was delivered, so the loop below watches the window list
    // for the result.
    if (!m_system.raise(window.id))
        throw stillCovered();
    bool inFront = false;
    // Up to 60 checks 50 ms apart, about three seconds in all.
    for (int attempt = 0; attempt < 60 && !inFront; ++attempt) {
        co_await async::sleep(std::chrono::milliseconds(50), cancellation);
        const QList<X11Window> now = m_system.windows();
        const auto found = std::find_if(now.cbegin(), now.cend(), [&](const X11Window& w) { return w.id == window.id; });
        if (found == now.cend() || found->hidden)
            throw closed();
        // Raising may also move or resize the window, so the latest entry replaces the old one.
        window = *found;
        inFront = !covered(now, window);
    }
    if (!inFront)
        throw stillCovered();
    // Its own repaint of what was covered: a look unlike the covered one that
    // the next look repeats, else the last look after two seconds.
    QImage last = coveredLook;
    for (int look = 0; look < 20; ++look) {
        co_await async::sleep(std::chrono::milliseconds(100), cancellation);
        const QImage now = m_system.capture(window.id, captureSize(window.frame.size(), lookDimension));
        // last starts as the covered look, so the first look cannot satisfy both conditions and at
        // least two are taken. If the picture never changes or never settles, the loop ends after
        // 20 looks without an error.
        if (now != coveredLook && now == last)
            break;
        last = now;
    }
    co_return window;
}

QCoro::Task<std::optional<std::pair<QImage, VisualTarget>>> WindowText::silentFrame(VisualTarget target,
                                                                                     CancellationToken cancellation)
{
    using Result = std::optional<std::pair<QImage, VisualTarget>>;
    // The monitor's picture is optional, so each obstacle gives an empty result instead of an
    // error.
    if (!m_system.screenAvailable() || !m_system.alive(target.app.pid) || cancellation.isCancelled())
        co_return Result();
    QList<X11Window> list = candidates(target.app.pid);
    std::optional<QString> wanted = target.windowTitle;
    // Only a target without a title asks the accessibility tree for the current window. If that
    // finds none, the title filter is left out and all candidates remain.
    if (!wanted) {
        try {
            const AccessibleElement window =
                co_await windowinspection::currentWindow(m_accessibility, m_system, target.app);
            wanted = controlrules::clean(window.name);
        } catch (const WorkspaceError&) {
        }
    }
    // Titles must match exactly; if none does, the list ends up empty and there is no picture.
    if (wanted && !wanted->isEmpty())
        list.erase(std::remove_if(list.begin(), list.end(), [&](const X11Window& w) { return w.title != *wanted; }),
                   list.end());
    // The list is front to back already.
    const X11Window* chosen = nullptr;
    // Equal bounds tell windows with the same title apart. If none matches, for instance after a
    // move, the front-most remaining window is used.
    if (target.windowFrame)
        for (const X11Window& window : list)
            if (QRectF(window.frame) == *target.windowFrame) {
                chosen = &window;
                break;
            }
    if (!chosen && !list.isEmpty())
        chosen = &list.first();
    // Looking up the title may have waited, so cancellation is checked again before the capture.
    if (!chosen || cancellation.isCancelled())
        co_return Result();
    const QImage picture = m_system.capture(chosen->id, captureSize(chosen->frame.size(), silentDimension));
    if (picture.isNull())
        co_return Result();
    VisualTarget updated = target;
    updated.windowTitle = chosen->title.isEmpty() ? std::nullopt : std::optional<QString>(chosen->title);
    updated.windowFrame = QRectF(chosen->frame);
    // An action keeps the point of the control it worked on; otherwise the point is recomputed for
    // the window's present bounds.
    if (!(target.isAction && target.screenPoint))
        updated.screenPoint = restingPoint(QRectF(chosen->frame));
    co_return std::make_pair(picture, updated);
}

QCoro::Task<QString> WindowText::recognize(QImage image)
{
    struct Outcome {
        QStringList lines;
        std::optional<QString> error;
    };
    // Recognition runs on a pool thread, so the calling thread stays free. Errors come back as
    // values in Outcome and are thrown as WorkspaceError after the await: a user-facing message is
    // kept, while other standard exceptions become one general message.
    QFuture<Outcome> future = QtConcurrent::run([image] {
        try {
            return Outcome{textrecognizer::lines(image), std::nullopt};
        } catch (const UserFacingError& error) {
            return Outcome{{}, error.message()};
        } catch (const std::exception&) {
            return Outcome{{}, QStringLiteral("文字识别失败。")};
        }
    });
    const Outcome outcome = co_await future;
    if (outcome.error)
        throw WorkspaceError(*outcome.error);
    co_return outcome.lines.join(QLatin1Char('\n'));
}
