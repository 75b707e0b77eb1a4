/*
 * Reads and operates other applications' elements through libatspi, loaded on first use. The
 * public coroutines hand their work to one Worker, which starts the library once and keeps a
 * registry from bus name and path to a referenced libatspi object. Reading windows, children or
 * ancestors fills that registry, and later calls find their element there. A ref must therefore
 * have been handed out by an earlier read before element, children, ancestors, press or setText
 * can do anything with it. Objects, errors and strings follow GLib ownership, so the paths through
 * the code release what they were given.
 */
#include "platform/AtspiAccessibility.h"

#include "platform/AtspiLibrary.h"

#include <QHash>

namespace {

// Set by the worker's start; every other call of the library follows it.
const AtspiLibrary* atspi = nullptr;

// Bounds one message, not a whole call: reading one element sends several messages, so a silent
// application can cost several of these waits.
constexpr int messageTimeoutMs = 350;
constexpr int valueLimit = 2000;  // characters of text contents read
// Caps the objects kept alive for refs handed out; remember empties the registry when it is
// reached.
constexpr size_t registryLimit = 20000;

// Copies a string the caller owns and frees it, so pass only text that libatspi allocated for the
// caller. Null gives a null QString.
QString takeString(gchar* text)
{
    if (!text)
        return {};
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// Resets the pointer as well as freeing it, because GLib expects an error location to be null
// before the next call writes to it.
void dropError(GError*& error)
{
    if (error) {
        g_error_free(error);
        error = nullptr;
    }
}

}  // namespace

// Lives on the main thread: libatspi attaches its connections to the main
// loop's context, so its calls stay on the thread that runs that loop.
struct AtspiAccessibility::Worker {
    bool started = false;
    bool usable = false;
    AtspiAccessible* desktop = nullptr;
    QHash<QString, AtspiAccessible*> registry;

    // Starts the library on the first request rather than in the constructor, so creating the
    // object loads nothing. fn also runs when the start failed; it must then cope with an unusable
    // worker.
    template <typename Fn>
    auto run(Fn fn)
    {
        start();
        return fn();
    }

    void start()
    {
        if (started)
            return;
        // Set before the attempt, so a failed start is not repeated: the worker stays unusable for
        // the rest of its life.
        started = true;
        atspi = atspiLibrary();
        if (!atspi)
            return;
        const int status = atspi->atspi_init();
        // atspi_init returns 0 when it has initialised the library and 1 when that was already
        // done; both are fine, other values are errors.
        if (status != 0 && status != 1)
            return;
        // The second value is the grace period, in milliseconds, for an application that has only
        // just started.
        atspi->atspi_set_timeout(messageTimeoutMs, 1000);
        desktop = atspi->atspi_get_desktop(0);
        if (!desktop)
            return;
        usable = true;
    }

    // The line break cannot occur in a bus name or an object path, so two different refs cannot
    // run together into one key.
    static QString key(const AccessibleRef& ref) { return ref.bus + QLatin1Char('\n') + ref.path; }

    // The ref is null when the object has lost its application, bus name or path; such an element
    // could not be found again.
    static AccessibleRef refOf(AtspiAccessible* object)
    {
        AtspiObject* base = ATSPI_OBJECT(object);
        if (!base->app || !base->app->bus_name || !base->path)
            return {};
        return {QString::fromUtf8(base->app->bus_name), QString::fromUtf8(base->path)};
    }

    // Makes the object findable by its ref and returns that ref. The registry takes a reference of
    // its own, so the caller still has to release the one it holds. An object without a usable ref
    // is not stored.
    AccessibleRef remember(AtspiAccessible* object)
    {
        const AccessibleRef ref = refOf(object);
        if (ref.isNull())
            return ref;
        const QString k = key(ref);
        // The object stored first stays; a second one for the same element adds no reference.
        if (registry.contains(k))
            return ref;
        // At 20000 entries all held references are given back and the map starts again from empty.
        // Refs handed out before that resolve to nothing until their element is remembered again,
        // and press then returns -1 for them.
        if (size_t(registry.size()) >= registryLimit) {
            for (AtspiAccessible* held : std::as_const(registry))
                atspi->g_object_unref(held);
            registry.clear();
        }
        // The parentheses keep GLib's g_object_ref macro from expanding here, so the function
        // pointer from the loaded library is called.
        registry.insert(k, static_cast<AtspiAccessible*>((atspi->g_object_ref)(object)));
        return ref;
    }

    // Lends the registry's object without adding a reference. After a failed start the registry is
    // empty, so this returns null and callers that look up first never reach the unloaded library.
    AtspiAccessible* find(const AccessibleRef& ref) const
    {
        return registry.value(key(ref), nullptr);
    }

    // Consumes both arguments: text and error are freed here. The error comes by value, so the
    // caller's own pointer is not cleared and must be reset before its next use. An empty text is
    // kept as a value; null text gives none.
    static std::optional<QString> optionalText(gchar* text, GError* error)
    {
        if (error) {
            g_error_free(error);
            g_free(text);
            return std::nullopt;
        }
        if (!text)
            return std::nullopt;
        return takeString(text);
    }

    // Takes the first "labelled by" relation whose first target is a label or static text and
    // whose name can be read. Even an empty name ends the search.
    static std::optional<QString> labelOf(AtspiAccessible* object)
    {
        GError* error = nullptr;
        GArray* relations = atspi->atspi_accessible_get_relation_set(object, &error);
        dropError(error);
        if (!relations)
            return std::nullopt;
        std::optional<QString> result;
        for (guint i = 0; i < relations->len && !result; ++i) {
            AtspiRelation* relation = g_array_index(relations, AtspiRelation*, i);
            if (atspi->atspi_relation_get_relation_type(relation) != ATSPI_RELATION_LABELLED_BY
                || atspi->atspi_relation_get_n_targets(relation) < 1)
                continue;
            AtspiAccessible* target = atspi->atspi_relation_get_target(relation, 0);
            if (!target)
                continue;
            const AtspiRole role = atspi->atspi_accessible_get_role(target, &error);
            if (!error && (role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_STATIC))
                result = optionalText(atspi->atspi_accessible_get_name(target, &error), error);
            else
                dropError(error);
            error = nullptr;
            atspi->g_object_unref(target);
        }
        // A separate loop, because the search above may stop early, while each relation in the
        // array carries a reference to release. g_array_free frees only the array's memory.
        for (guint i = 0; i < relations->len; ++i)
            atspi->g_object_unref(g_array_index(relations, AtspiRelation*, i));
        g_array_free(relations, TRUE);
        return result;
    }

    static bool hasPressAction(AtspiAccessible* object)
    {
        AtspiAction* action = atspi->atspi_accessible_get_action_iface(object);
        if (!action)
            return false;
        return pressIndex(action) >= 0;
    }

    // Index of the first action named "press" or "click" in any letter case, or -1. With the
    // actions "Focus", "Click", "Press" it is 1. An action whose name cannot be read gives an
    // empty string and is passed over.
    static int pressIndex(AtspiAction* action)
    {
        GError* error = nullptr;
        const int count = atspi->atspi_action_get_n_actions(action, &error);
        if (error) {
            g_error_free(error);
            return -1;
        }
        for (int i = 0; i < count; ++i) {
            const QString name = takeString(atspi->atspi_action_get_action_name(action, i, &error)).toLower();
            dropError(error);
            if (name == u"press" || name == u"click")
                return i;
        }
        return -1;
    }

    // Gathers what the tools need of one element and registers it on the way. Failures are kept to
    // the field concerned: an unreadable name, for instance, leaves only the name absent. The
    // element as a whole is refused only when it has no ref, since no later call could address it.
    std::optional<AccessibleElement> read(AtspiAccessible* object)
    {
        AccessibleElement element;
        element.ref = remember(object);
        if (element.ref.isNull())
            return std::nullopt;
        GError* error = nullptr;
        const AtspiRole role = atspi->atspi_accessible_get_role(object, &error);
        AtspiStateSet* states = atspi->atspi_accessible_get_state_set(object);
        // A missing state set answers false for each state, so such an element reads as neither
        // showing nor enabled.
        auto has = [states](AtspiStateType state) { return states && atspi->atspi_state_set_contains(states, state); };
        // With an error the returned role means nothing, so the field stays absent instead of
        // becoming other.
        if (!error) {
            switch (role) {
            case ATSPI_ROLE_FRAME:
            case ATSPI_ROLE_DIALOG:
            case ATSPI_ROLE_WINDOW:
            case ATSPI_ROLE_FILE_CHOOSER:
                element.role = AccessibleRole::window;
                break;
            case ATSPI_ROLE_PUSH_BUTTON:
                element.role = AccessibleRole::button;
                break;
            case ATSPI_ROLE_PASSWORD_TEXT:
                element.role = AccessibleRole::textField;
                element.secure = true;
                break;
            case ATSPI_ROLE_ENTRY:
            case ATSPI_ROLE_TEXT:
                // AT-SPI does not split single-line from multi-line editors by role here, so the
                // state decides.
                element.role = has(ATSPI_STATE_MULTI_LINE) ? AccessibleRole::textArea : AccessibleRole::textField;
                break;
            case ATSPI_ROLE_COMBO_BOX:
                element.role = AccessibleRole::comboBox;
                break;
            case ATSPI_ROLE_LABEL:
            case ATSPI_ROLE_STATIC:
                element.role = AccessibleRole::staticText;
                break;
            case ATSPI_ROLE_HEADING:
                element.role = AccessibleRole::heading;
                break;
            default:
                element.role = AccessibleRole::other;
                break;
            }
        }
        dropError(error);
        element.showing = has(ATSPI_STATE_SHOWING);
        element.enabled = has(ATSPI_STATE_ENABLED);
        element.iconified = has(ATSPI_STATE_ICONIFIED);
        element.active = has(ATSPI_STATE_ACTIVE);
        // Saved now because the state set is released before the editable-text interface is looked
        // up below.
        const bool editableState = has(ATSPI_STATE_EDITABLE);
        if (states)
            atspi->g_object_unref(states);

        element.name = optionalText(atspi->atspi_accessible_get_name(object, &error), error);
        error = nullptr;
        element.description = optionalText(atspi->atspi_accessible_get_description(object, &error), error);
        error = nullptr;
        element.identifier = optionalText(atspi->atspi_accessible_get_accessible_id(object, &error), error);
        error = nullptr;
        if (GHashTable* attributes = atspi->atspi_accessible_get_attributes(object, &error)) {
            if (const auto* placeholder = static_cast<const gchar*>(g_hash_table_lookup(attributes, "placeholder-text")))
                element.placeholder = QString::fromUtf8(placeholder);
            // The "id" attribute is only a fallback: an accessible id of "save" stays, while an
            // empty or absent one is replaced by the attribute.
            if (const auto* id = static_cast<const gchar*>(g_hash_table_lookup(attributes, "id"));
                id && (!element.identifier || element.identifier->isEmpty()))
                element.identifier = QString::fromUtf8(id);
            g_hash_table_unref(attributes);
        }
        dropError(error);
        element.labelledBy = labelOf(object);

        // Null means the element does not offer the interface. A returned interface is a reference
        // of its own and is released after use; the same holds for the lookups below.
        if (AtspiText* text = atspi->atspi_accessible_get_text_iface(object)) {
            const int count = atspi->atspi_text_get_character_count(text, &error);
            // Bounds the text fetched: of 5000 characters the first 2000 are asked for, of 40 all
            // 40. When the count fails, the value stays absent.
            if (!error)
                element.value = optionalText(atspi->atspi_text_get_text(text, 0, std::min(count, valueLimit), &error), error);
            else
                dropError(error);
            error = nullptr;
            atspi->g_object_unref(text);
        }
        if (AtspiEditableText* editable = atspi->atspi_accessible_get_editable_text_iface(object)) {
            // Needs both the interface and the editable state, since a read-only field can still
            // offer the interface.
            element.editable = editableState;
            atspi->g_object_unref(editable);
        }
        if (AtspiAction* action = atspi->atspi_accessible_get_action_iface(object)) {
            element.pressable = pressIndex(action) >= 0;
            atspi->g_object_unref(action);
        }
        if (AtspiComponent* component = atspi->atspi_accessible_get_component_iface(object)) {
            // The rectangle is allocated for the caller, so it is freed with g_free whether or not
            // it was used.
            AtspiRect* rect = atspi->atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
            if (!error && rect)
                element.frame = QRect(rect->x, rect->y, rect->width, rect->height);
            dropError(error);
            g_free(rect);
            atspi->g_object_unref(component);
        }
        return element;
    }

    // Walks the applications on the desktop and reads the children of those whose process id is
    // pid. The search goes on after a match, so several entries of one process all contribute. An
    // application that cannot be read is skipped.
    QList<AccessibleElement> windows(qint64 pid)
    {
        QList<AccessibleElement> result;
        // Checked here because this call begins at the desktop object rather than with a registry
        // lookup, and desktop is null after a failed start.
        if (!usable)
            return result;
        GError* error = nullptr;
        const int apps = atspi->atspi_accessible_get_child_count(desktop, &error);
        if (error) {
            g_error_free(error);
            return result;
        }
        for (int i = 0; i < apps; ++i) {
            AtspiAccessible* app = atspi->atspi_accessible_get_child_at_index(desktop, i, &error);
            if (error || !app) {
                dropError(error);
                continue;
            }
            const guint owner = atspi->atspi_accessible_get_process_id(app, &error);
            if (!error && qint64(owner) == pid) {
                const int count = atspi->atspi_accessible_get_child_count(app, &error);
                // An error while fetching a window ends the loop for this application; windows
                // already read stay in the result.
                for (int w = 0; !error && w < count; ++w) {
                    AtspiAccessible* window = atspi->atspi_accessible_get_child_at_index(app, w, &error);
                    if (window) {
                        if (auto element = read(window))
                            result.append(*element);
                        atspi->g_object_unref(window);
                    }
                }
            }
            dropError(error);
            atspi->g_object_unref(app);
        }
        return result;
    }

    // An unregistered ref gives an empty list, just like an element without children.
    QList<AccessibleElement> children(const AccessibleRef& ref, int max)
    {
        QList<AccessibleElement> result;
        AtspiAccessible* object = find(ref);
        if (!object || max <= 0)
            return result;
        GError* error = nullptr;
        const int count = atspi->atspi_accessible_get_child_count(object, &error);
        if (error) {
            g_error_free(error);
            return result;
        }
        // max limits the positions visited, not the results: with max 3 and the second child
        // unreadable, two elements come back and the fourth child is not tried.
        for (int i = 0; i < std::min(count, max); ++i) {
            AtspiAccessible* child = atspi->atspi_accessible_get_child_at_index(object, i, &error);
            if (error || !child) {
                dropError(error);
                continue;
            }
            if (auto element = read(child))
                result.append(*element);
            atspi->g_object_unref(child);
        }
        return result;
    }

    // Climbs one parent per round, holding a reference on the current object only. For parents A,
    // B and C and a max of 2 it returns A and B. The parents are registered but not read, so
    // callers can pass their refs on to element.
    QList<AccessibleRef> ancestors(const AccessibleRef& ref, int max)
    {
        QList<AccessibleRef> result;
        AtspiAccessible* object = find(ref);
        if (!object)
            return result;
        (atspi->g_object_ref)(object);
        while (int(result.size()) < max) {
            GError* error = nullptr;
            AtspiAccessible* parent = atspi->atspi_accessible_get_parent(object, &error);
            // The child is released as soon as its parent is fetched. Clearing the pointer keeps
            // the release after the loop from happening twice when the loop breaks.
            atspi->g_object_unref(object);
            object = nullptr;
            if (error || !parent) {
                dropError(error);
                if (parent)
                    atspi->g_object_unref(parent);
                break;
            }
            result.append(remember(parent));
            object = parent;
        }
        // Reached with an object when max ended the climb, or when max was 0 and the loop never
        // ran.
        if (object)
            atspi->g_object_unref(object);
        return result;
    }

    // Returns -1 for an unregistered ref, -2 when there is no action interface or no press or
    // click action, and -3 for a failure without a code of its own. Otherwise it returns the
    // library's error code, or 0 when done.
    int press(const AccessibleRef& ref)
    {
        AtspiAccessible* object = find(ref);
        if (!object)
            return -1;
        AtspiAction* action = atspi->atspi_accessible_get_action_iface(object);
        if (!action)
            return -2;
        const int index = pressIndex(action);
        int code = -2;
        if (index >= 0) {
            GError* error = nullptr;
            const gboolean done = atspi->atspi_action_do_action(action, index, &error);
            // An error whose code is 0 becomes -3, because 0 would tell the caller that the press
            // was done.
            code = error ? (error->code ? error->code : -3) : (done ? 0 : -3);
            dropError(error);
        }
        atspi->g_object_unref(action);
        return code;
    }

    // Replaces the whole contents rather than inserting. The codes are those of press, with -2
    // meaning that the element has no editable-text interface.
    int setText(const AccessibleRef& ref, const QString& text)
    {
        AtspiAccessible* object = find(ref);
        if (!object)
            return -1;
        AtspiEditableText* editable = atspi->atspi_accessible_get_editable_text_iface(object);
        if (!editable)
            return -2;
        GError* error = nullptr;
        const gboolean done = atspi->atspi_editable_text_set_text_contents(editable, text.toUtf8().constData(), &error);
        const int code = error ? (error->code ? error->code : -3) : (done ? 0 : -3);
        dropError(error);
        atspi->g_object_unref(editable);
        return code;
    }
};

AtspiAccessibility::AtspiAccessibility() : m_worker(std::make_unique<Worker>()) {}

// Defined here, where Worker is a complete type, as the unique_ptr needs that to delete it.
AtspiAccessibility::~AtspiAccessibility() = default;

AtspiAccessibility& AtspiAccessibility::shared()
{
    static AtspiAccessibility* instance = new AtspiAccessibility();  // lives as long as the process
    return *instance;
}

// The coroutines here contain no co_await: the messages are sent and waited for on the calling
// thread before the result is returned.
QCoro::Task<QList<AccessibleElement>> AtspiAccessibility::windows(qint64 pid)
{
    Worker* worker = m_worker.get();
    co_return worker->run([worker, pid] { return worker->windows(pid); });
}

// Reads the element's state afresh from the registered object; an unregistered ref gives none.
QCoro::Task<std::optional<AccessibleElement>> AtspiAccessibility::element(AccessibleRef ref)
{
    Worker* worker = m_worker.get();
    co_return worker->run([worker, ref]() -> std::optional<AccessibleElement> {
        AtspiAccessible* object = worker->find(ref);
        return object ? worker->read(object) : std::nullopt;
    });
}

QCoro::Task<QList<AccessibleElement>> AtspiAccessibility::children(AccessibleRef ref, int max)
{
    Worker* worker = m_worker.get();
    co_return worker->run([worker, ref, max] { return worker->children(ref, max); });
}

QCoro::Task<QList<AccessibleRef>> AtspiAccessibility::ancestors(AccessibleRef ref, int max)
{
    Worker* worker = m_worker.get();
    co_return worker->run([worker, ref, max] { return worker->ancestors(ref, max); });
}

QCoro::Task<int> AtspiAccessibility::press(AccessibleRef ref)
{
    Worker* worker = m_worker.get();
    co_return worker->run([worker, ref] { return worker->press(ref); });
}

QCoro::Task<int> AtspiAccessibility::setText(AccessibleRef ref, QString text)
{
    Worker* worker = m_worker.get();
    co_return worker->run([worker, ref, text] { return worker->setText(ref, text); });
}
