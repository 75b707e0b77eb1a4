/*
 * Lets desktop tests run against an accessibility tree and a desktop that exist only in memory. A
 * test fills the public containers, directly or through add, window and run; the overridden
 * methods answer from them, and presses, texts, openings, captures and raises are logged for the
 * test to check. The coroutines contain no co_await, so nothing in them waits. The first entry of
 * windowList is the topmost window: raise moves a window there, and capture asks coveredNow, which
 * looks only at the entries ahead of it.
 */
#pragma once

#include "desktop/DesktopSystem.h"
#include "platform/Accessibility.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <functional>

namespace desktoptest {

// An accessibility tree held in memory: elements by path, each with its
// parent and children; actions are logged.
class FakeAccessibility : public Accessibility {
public:
    struct Node {
        AccessibleElement element;
        QString parent;
        QStringList children;
    };
    QHash<qint64, QStringList> windowsOf;  // pid -> window paths
    QMap<QString, Node> nodes;
    QStringList pressed;
    QMap<QString, QString> filled;
    // What press returns; only with 0 does the press enter the log.
    int pressCode = 0;
    std::function<void()> onPress;

    // One bus name serves all elements, so the path alone tells them apart, and the lookups below
    // use nothing else of a ref.
    static AccessibleRef ref(const QString& path) { return {QStringLiteral(":1.1"), path}; }

    // The reference returned points into nodes, so a test can set further fields on the stored
    // element. Adding a path twice replaces its node, loses the children it had, and lists it
    // twice under its parent.
    AccessibleElement& add(const QString& path, const QString& parent, AccessibleRole role,
                           std::optional<QString> name = std::nullopt)
    {
        Node node;
        node.element.ref = ref(path);
        node.element.role = role;
        node.element.name = std::move(name);
        node.element.showing = true;
        node.element.enabled = true;
        node.element.pressable = role == AccessibleRole::button;
        node.element.editable = role == AccessibleRole::textField || role == AccessibleRole::textArea;
        node.parent = parent;
        nodes.insert(path, node);
        // Add the parent first: for an unknown path nodes[parent] makes an empty node, which a
        // later add of that parent would overwrite together with this child.
        if (!parent.isEmpty())
            nodes[parent].children.append(path);
        return nodes[path].element;
    }

    // A window has an empty parent, which is where ancestors stops climbing.
    AccessibleElement& window(qint64 pid, const QString& path, const QString& title, QRect frame)
    {
        AccessibleElement& element = add(path, QString(), AccessibleRole::window, title);
        element.frame = frame;
        windowsOf[pid].append(path);
        return element;
    }

    // An unknown path is created empty here, and element() then finds it.
    AccessibleElement& at(const QString& path) { return nodes[path].element; }

    QCoro::Task<QList<AccessibleElement>> windows(qint64 pid) override
    {
        QList<AccessibleElement> list;
        for (const QString& path : windowsOf.value(pid))
            list.append(nodes.value(path).element);
        co_return list;
    }
    QCoro::Task<std::optional<AccessibleElement>> element(AccessibleRef r) override
    {
        if (!nodes.contains(r.path))
            co_return std::nullopt;
        co_return nodes.value(r.path).element;
    }
    QCoro::Task<QList<AccessibleElement>> children(AccessibleRef r, int max) override
    {
        QList<AccessibleElement> list;
        for (const QString& path : nodes.value(r.path).children.mid(0, max))
            list.append(nodes.value(path).element);
        co_return list;
    }
    // Nearest parent first, without the element itself: for w > d1 > d2, asking for d2 gives d1,
    // then w, unless max cuts the list earlier.
    QCoro::Task<QList<AccessibleRef>> ancestors(AccessibleRef r, int max) override
    {
        QList<AccessibleRef> list;
        QString path = nodes.value(r.path).parent;
        while (!path.isEmpty() && list.size() < max) {
            list.append(ref(path));
            path = nodes.value(path).parent;
        }
        co_return list;
    }
    QCoro::Task<int> press(AccessibleRef r) override
    {
        // The hook runs before pressCode is read, so it can change the tree or decide how this
        // very press ends.
        if (onPress)
            onPress();
        if (pressCode == 0)
            pressed.append(r.path);
        co_return pressCode;
    }
    QCoro::Task<int> setText(AccessibleRef r, QString text) override
    {
        // Keeps the last text per path; the element's value follows, so a later read sees what was
        // typed.
        filled.insert(r.path, text);
        nodes[r.path].element.value = text;
        co_return 0;
    }
};

// Applications, windows and pictures the test sets.
class FakeDesktopSystem : public DesktopSystem {
public:
    QList<RunningApplication> apps;
    QList<InstalledApplication> entries;
    QList<X11Window> windowList;
    std::optional<qint64> front;
    // A pid counts as alive unless it is listed here, even if it was never run.
    QSet<qint64> dead;
    bool screen = true;
    qint64 self = 1;
    QList<std::pair<quint32, QSize>> captures;
    QStringList opened;

    // The reference points into apps; use it before the list changes again, as an append may move
    // the entries.
    RunningApplication& run(qint64 pid, const QString& id, const QString& name, const QString& program = {})
    {
        apps.append({pid, id, name, program});
        return apps.last();
    }

    QList<RunningApplication> running() override { return apps; }
    std::optional<RunningApplication> frontmost() override
    {
        // A front pid without an entry in apps gives no front-most application.
        for (const RunningApplication& app : apps)
            if (front && app.pid == *front)
                return app;
        return std::nullopt;
    }
    bool alive(qint64 pid) override { return !dead.contains(pid); }
    std::optional<InstalledApplication> installed(const QString& id) override
    {
        for (const InstalledApplication& entry : entries)
            if (entry.id == id)
                return entry;
        return std::nullopt;
    }
    // A running application with the same id is returned as it is. Otherwise the result has pid 0
    // and apps stays unchanged, so opening alone does not make it running.
    QCoro::Task<RunningApplication> open(InstalledApplication app) override
    {
        opened.append(app.id);
        for (const RunningApplication& running : apps)
            if (running.id == app.id)
                co_return running;
        co_return RunningApplication{0, app.id, app.name, app.executable};
    }
    QList<X11Window> windows() override { return windowList; }
    // A window's own pixels are white; where another window covers it, or
    // until it repainted after a raise, they are what covered it (gray).
    QImage capture(quint32 window, QSize size) override
    {
        captures.append({window, size});
        QImage image(size, QImage::Format_RGB32);
        // A covered window is gray without using up a stale look, because the count is only
        // reached when nothing covers it. With repaintLooks 2, the first two uncovered captures
        // after a raise are gray and the third is white.
        image.fill(coveredNow(window) || (stale.value(window) > 0 && stale[window]--) ? Qt::gray : Qt::white);
        return image;
    }
    bool capturesCoveredWindows() override { return compositor; }
    // False means only that the request was not delivered. An ignored raise or an unknown window
    // still gives true, so callers have to look at the window to learn whether it rose.
    bool raise(quint32 window) override
    {
        raised.append(window);
        if (onRaise == Raise::undelivered)
            return false;
        const auto at = std::find_if(windowList.begin(), windowList.end(), [&](const X11Window& w) { return w.id == window; });
        if (at == windowList.end() || onRaise == Raise::ignored)
            return true;
        if (onRaise == Raise::closes) {
            windowList.erase(at);
            return true;
        }
        windowList.move(at - windowList.begin(), 0);
        stale[window] = repaintLooks;
        return true;
    }
    bool screenAvailable() override { return screen; }
    qint64 ownPid() const override { return self; }

    // What the window manager makes of a raise.
    enum class Raise { raises, ignored, undelivered, closes };
    bool compositor = false;
    Raise onRaise = Raise::raises;
    int repaintLooks = 0;  // captures after a raise still showing what covered it
    QList<quint32> raised;

private:
    // With A at (0,0) and B at (50,50), both 100 by 100 and A listed first, B is covered and A is
    // not; raising B swaps that. Hidden windows and those not normal cover nothing, and an unknown
    // window is not covered.
    bool coveredNow(quint32 window) const
    {
        const auto at = std::find_if(windowList.cbegin(), windowList.cend(), [&](const X11Window& w) { return w.id == window; });
        // With a compositor no window counts as covered, though a raise can still leave stale
        // looks.
        if (compositor || at == windowList.cend())
            return false;
        return std::any_of(windowList.cbegin(), at, [&](const X11Window& w) {
            return w.normal && !w.hidden && w.frame.intersects(at->frame);
        });
    }
    QHash<quint32, int> stale;
};

}  // namespace desktoptest
