#pragma once

#include "platform/Accessibility.h"
#include "platform/DesktopApplications.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <map>
#include <optional>

// The screen target of one desktop step, for the live monitor and the agent
// cursor. Coordinates are the X screen's, y downwards.
struct VisualTarget {
    RunningApplication app;
    std::optional<QString> windowTitle;
    std::optional<QRectF> windowFrame;
    std::optional<QPointF> screenPoint;
    bool isAction = false;

    // The point inside the frame as fractions, each kept within 0.03 ... 0.97;
    // none without a point or a frame wider and taller than 1.
    std::optional<QPointF> normalizedPoint() const;
    bool operator==(const VisualTarget&) const = default;
};

// The point min(0.38 × height, 220) below the top edge, on the vertical centre line.
QPointF restingPoint(const QRectF& frame);

// One control listed by the latest window inspection.
struct ControlTarget {
    RunningApplication app;
    AccessibleRef window;
    QString windowTitle;
    AccessibleRef item;
    AccessibleRole role = AccessibleRole::other;  // button or textField
    QString label;
};

// The controls issued by the latest window inspection, by id (an upper-case
// UUID). Shared by every conversation; main thread only.
class DesktopControls {
public:
    static DesktopControls& shared();

    QString add(ControlTarget target);
    const ControlTarget* find(const QString& id) const;
    void clear() { m_items.clear(); }
    bool isEmpty() const { return m_items.empty(); }
    int size() const { return int(m_items.size()); }

private:
    std::map<QString, ControlTarget> m_items;
};
