/*
 * Finds the window a desktop step works on, works out where on the screen the step points, and
 * turns a window's accessibility tree into text the model can read. The tree supplies windows and
 * controls, while the X11 window list supplies bounds when the tree has none. The walk is breadth
 * first under limits of time and number, and it registers each control it lists with
 * DesktopControls, whose id is printed in the text so that a later step can name that control.
 */
#include "desktop/WindowInspection.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "desktop/ControlRules.h"

#include <QStringList>

namespace windowinspection {

namespace {

// The walk stops at whichever limit comes first. visitLimit counts elements looked at, queueLimit
// counts elements ever queued, and childLimit bounds what one element may add.
constexpr qint64 walkBudgetMs = 2000;
constexpr int visitLimit = 140;
constexpr int queueLimit = 220;
constexpr int childLimit = 50;
constexpr int depthLimit = 8;

WorkspaceError noWindow()
{
    return WorkspaceError(QStringLiteral("目标应用当前没有可用的焦点窗口。请先打开或切换到该应用。"));
}

}  // namespace

QCoro::Task<AccessibleElement> currentWindow(Accessibility& accessibility, DesktopSystem& system,
                                             RunningApplication app)
{
    if (!system.alive(app.pid))
        throw noWindow();
    const QList<AccessibleElement> windows = co_await accessibility.windows(app.pid);
    // Points into windows, which lives until the chosen element is copied out at the end. An
    // active window wins wherever it stands in the list; only without one does the first showing
    // window count.
    const AccessibleElement* chosen = nullptr;
    for (const AccessibleElement& window : windows)
        if (window.active) {
            chosen = &window;
            break;
        }
    if (!chosen)
        for (const AccessibleElement& window : windows)
            if (window.showing) {  // every top-level child of an application is a window
                chosen = &window;
                break;
            }
    // The test follows the choice, so a minimised choice ends in the error and no other window is
    // tried.
    if (!chosen || chosen->iconified)
        throw noWindow();
    co_return *chosen;
}

std::optional<QRect> frontWindowFrame(DesktopSystem& system, const RunningApplication& app)
{
    // The list runs front to back, so the first match is the front-most. Windows one pixel wide or
    // high are passed over.
    for (const X11Window& window : system.windows())
        if (window.pid == app.pid && window.normal && window.frame.width() > 1 && window.frame.height() > 1)
            return window.frame;
    return std::nullopt;
}

QCoro::Task<bool> belongs(Accessibility& accessibility, AccessibleRef item, AccessibleRef window)
{
    const QList<AccessibleRef> parents = co_await accessibility.ancestors(item, 16);
    co_return parents.contains(window);
}

// Collects what the monitor needs to show a step: the application, the cleaned title, the window's
// bounds and a point. The bounds come from the accessibility element if it has a real area, else
// from the application's front window.
VisualTarget visualTarget(DesktopSystem& system, const RunningApplication& app,
                          const std::optional<AccessibleElement>& window, const std::optional<AccessibleElement>& item)
{
    VisualTarget target;
    target.app = app;
    if (window)
        target.windowTitle = controlrules::clean(window->name).value_or(QString());
    std::optional<QPointF> itemPoint;
    // The centre of the control: a frame at 100,200 of size 80 by 20 gives 140,210. An empty frame
    // gives no point.
    if (item && item->frame && item->frame->width() > 0 && item->frame->height() > 0)
        itemPoint = QRectF(*item->frame).center();
    std::optional<QRectF> frame;
    if (window && window->frame && window->frame->width() > 0 && window->frame->height() > 0)
        frame = QRectF(*window->frame);
    else if (const auto front = frontWindowFrame(system, app))
        frame = QRectF(*front);
    // Without window bounds there is no resting point to fall back on, so the point is the
    // control's or stays empty.
    if (!frame) {
        target.screenPoint = itemPoint;
    } else {
        target.windowFrame = frame;
        target.screenPoint = itemPoint ? *itemPoint : restingPoint(*frame);
    }
    // Depends only on whether an item was passed, even if its frame gave no point.
    target.isAction = item.has_value();
    return target;
}

QCoro::Task<QString> inspect(Accessibility& accessibility, DesktopControls& controls, RunningApplication app,
                             AccessibleElement window, QString title)
{
    QStringList lines;
    lines.append((app.name.isEmpty() ? QStringLiteral("应用") : app.name) + QStringLiteral(" · ")
                 + (title.isEmpty() ? QStringLiteral("无标题窗口") : title));
    struct Entry {
        AccessibleElement element;
        int depth;
    };
    // Visited entries stay in the queue and index moves past them, so the size is the total ever
    // queued and anything from index on is still unvisited.
    QList<Entry> queue = {{window, 0}};
    const qint64 deadline = Clock::current().monotonicMs() + walkBudgetMs;
    qsizetype index = 0;
    for (; index < queue.size() && index < visitLimit; ++index) {
        if (Clock::current().monotonicMs() >= deadline)
            break;
        // A copy, since appending children below can move the queue's storage.
        const AccessibleElement element = queue[index].element;
        const int depth = queue[index].depth;
        // Skipping an element also leaves out everything beneath it. For secure elements this
        // keeps label and value out of the text.
        if (!element.role || !element.showing || element.secure)
            continue;
        const AccessibleRole role = *element.role;
        if (role == AccessibleRole::textField) {
            const auto name = controlrules::label(element);
            // A field without a label is not listed, because the label is part of both the line
            // and the stored control. Text fields are leaves here: their children are not walked.
            if (name && controlrules::isFillable(element, *name)) {
                const QString id = controls.add({app, window.ref, title, element.ref, role, *name});
                lines.append(QStringLiteral("文本框「") + *name + QStringLiteral("」 id=") + id);
            }
            continue;
        }
        // Neither listed nor descended into, so their contents do not reach the text.
        if (role == AccessibleRole::textArea || role == AccessibleRole::comboBox)
            continue;
        if (role == AccessibleRole::button) {
            const auto name = controlrules::label(element);
            if (name && controlrules::isPressable(element)) {
                const QString id = controls.add({app, window.ref, title, element.ref, role, *name});
                lines.append(QStringLiteral("按钮「") + *name + QStringLiteral("」 id=") + id);
            }
        } else if (role == AccessibleRole::staticText) {
            // The value is preferred, and the label stands in when cleaning leaves no value.
            const auto value = controlrules::clean(element.value);
            const QString text = value ? *value : controlrules::label(element).value_or(QString());
            if (!text.isEmpty())
                lines.append(text);
        } else if (role == AccessibleRole::heading) {
            if (const auto name = controlrules::label(element))
                lines.append(*name);
        }
        // Elements at depth 8 may still add children, so the deepest ones visited are at depth 9.
        if (depth <= depthLimit && queue.size() < queueLimit) {
            // Asks for no more than still fits: with 200 queued, at most 20 children are requested
            // instead of 50.
            const int wanted = std::min<int>(childLimit, queueLimit - int(queue.size()));
            for (const AccessibleElement& child : co_await accessibility.children(element.ref, wanted))
                queue.append({child, depth + 1});
        }
    }
    // Only the title line was written, so the text says outright that nothing readable was found.
    if (lines.size() == 1)
        lines.append(QStringLiteral("这个窗口未提供可读文字或按钮。"));
    // Entries left over mean that the visit limit or the time budget ended the walk early.
    if (index < queue.size())
        lines.append(QStringLiteral("窗口内容较多，仅显示部分控件。"));
    co_return lines.join(QLatin1Char('\n'));
}

}  // namespace windowinspection
