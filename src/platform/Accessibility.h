#pragma once

#include <QCoroTask>
#include <QList>
#include <QRect>
#include <QString>
#include <optional>

// An element of another application's accessibility tree: the bus name of
// its application and its object path. Two refs name one element exactly
// when both parts are equal.
struct AccessibleRef {
    QString bus;
    QString path;

    bool isNull() const { return bus.isEmpty(); }
    bool operator==(const AccessibleRef&) const = default;
};

enum class AccessibleRole { other, window, button, textField, textArea, comboBox, staticText, heading };

// What the desktop tools read of one element, in one message round.
struct AccessibleElement {
    AccessibleRef ref;
    std::optional<AccessibleRole> role;  // none: the role could not be read
    bool secure = false;                 // a password field
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> placeholder;
    std::optional<QString> identifier;
    // The name of the element that labels this one, when that is static text.
    std::optional<QString> labelledBy;
    // The text contents (static text and editors), cut to a bounded length.
    std::optional<QString> value;
    bool showing = false;
    bool enabled = false;
    bool editable = false;   // its text can be replaced
    bool pressable = false;  // it offers a press or click action
    bool iconified = false;
    bool active = false;     // the focused window of its application
    std::optional<QRect> frame;  // screen coordinates, y downwards
};

// The accessibility trees of other applications. Every call is bounded by
// a per-message time-out; an element that no longer answers reads as absent.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // The top-level windows of the application of process pid, in tree order;
    // empty when it exposes none.
    virtual QCoro::Task<QList<AccessibleElement>> windows(qint64 pid) = 0;
    virtual QCoro::Task<std::optional<AccessibleElement>> element(AccessibleRef ref) = 0;
    // At most max children of ref, from the first; empty when they cannot be read.
    virtual QCoro::Task<QList<AccessibleElement>> children(AccessibleRef ref, int max) = 0;
    // The parents of ref, nearest first, at most max; stops where a parent cannot be read.
    virtual QCoro::Task<QList<AccessibleRef>> ancestors(AccessibleRef ref, int max) = 0;
    // 0 when done, else an error code.
    virtual QCoro::Task<int> press(AccessibleRef ref) = 0;
    virtual QCoro::Task<int> setText(AccessibleRef ref, QString text) = 0;
};
