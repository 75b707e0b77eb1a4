/*
 * Reads window lists, pixels and icons from the X server over xcb, and asks the window manager to
 * activate a window. Each function that talks to the display opens its own Connection, tests it
 * before use and closes it on return, so calls share no X state beyond the lock around connecting.
 * Connection's helpers send a request and wait for its reply in one step. Replies are malloc'd by
 * xcb, hence the unique_ptr with std::free around each. A window can vanish between two requests,
 * so a missing reply is an ordinary outcome, not an exception.
 */
#include "platform/X11Windows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Owns the xcb connection for one call. Keep it a local and do not copy it, since the destructor
// closes c.
struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    // Set by xcb_connect from the display name: ":0.1" gives 1. It picks the root window here and
    // the selection name in compositing().
    int screenNumber = 0;

    Connection()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        {
            // The connect reads the X authority file through a name kept in a
            // static buffer of the authority library: one connect at a time.
            static std::mutex connecting;
            const std::lock_guard lock(connecting);
            c = xcb_connect(nullptr, &screenNumber);
        }
        // xcb_connect returns an object even on failure, and that too must be disconnected. c is
        // then cleared so that the destructor does not close it again.
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
            return;
        }
        // Screens can only be reached by stepping through the iterator. If it runs out first, root
        // stays 0 and the connection tests as false.
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (it.rem)
            root = it.data->root;
    }
    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }
    explicit operator bool() const { return c && root; }

    xcb_atom_t atom(const char* name) const
    {
        // The 0 lets the server create an atom that does not exist yet, so XCB_ATOM_NONE means
        // that the request failed.
        auto cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                              &std::free);
        return reply ? reply->atom : XCB_ATOM_NONE;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t longs = 4096) const
    {
        // The limit counts 4-byte units: the default 4096 reads at most 16 KB and cuts off the
        // rest. If the property has another type than the one asked for, the server sends its type
        // but no bytes, so the result is empty then too.
        auto cookie = xcb_get_property(c, 0, window, property, type, 0, longs);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(c, cookie, nullptr), &std::free);
        if (!reply || reply->type == XCB_ATOM_NONE)
            return {};
        const int length = xcb_get_property_value_length(reply.get());
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    }

    QList<quint32> windows(xcb_window_t window, xcb_atom_t property) const
    {
        const QByteArray bytes = this->property(window, property, XCB_ATOM_ANY);
        QList<quint32> list;
        // Reads whole 4-byte ids only; a shorter tail is ignored. memcpy avoids relying on the
        // alignment of the byte array.
        for (int i = 0; i + 4 <= bytes.size(); i += 4) {
            quint32 id = 0;
            std::memcpy(&id, bytes.constData() + i, 4);
            list.append(id);
        }
        return list;
    }
};

}  // namespace

namespace x11windows {

bool waylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool displayUsable()
{
    return bool(Connection());
}

QList<X11Window> stacking()
{
    QList<X11Window> result;
    Connection x;
    if (!x)
        return result;
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    const xcb_atom_t netName = x.atom("_NET_WM_NAME");
    const xcb_atom_t pidAtom = x.atom("_NET_WM_PID");
    const xcb_atom_t typeAtom = x.atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t stateAtom = x.atom("_NET_WM_STATE");
    const xcb_atom_t hiddenAtom = x.atom("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t appIdAtom = x.atom("_GTK_APPLICATION_ID");
    QList<xcb_atom_t> unusual;
    for (const char* name : {"_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_TOOLBAR",
                             "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_SPLASH", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
                             "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                             "_NET_WM_WINDOW_TYPE_POPUP_MENU"})
        unusual.append(x.atom(name));
    QList<quint32> ids = x.windows(x.root, x.atom("_NET_CLIENT_LIST_STACKING"));
    // The fallback list is in mapping order, not stacking order, so front to back is then only
    // approximate.
    if (ids.isEmpty())
        ids = x.windows(x.root, x.atom("_NET_CLIENT_LIST"));
    // The server's list runs from bottom to top, so it is walked backwards: ids 5, 9, 7 come out
    // as 7, 9, 5.
    for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
        X11Window window;
        window.id = *it;
        auto geometryCookie = xcb_get_geometry(x.c, window.id);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(x.c, geometryCookie, nullptr), &std::free);
        if (!geometry)
            continue;  // gone meanwhile
        // A window's own geometry is relative to its parent, which is often a frame added by the
        // window manager. Translating its corner 0,0 to the root gives the place on the screen;
        // the raw position serves only if that fails.
        auto translateCookie = xcb_translate_coordinates(x.c, window.id, x.root, 0, 0);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
            xcb_translate_coordinates_reply(x.c, translateCookie, nullptr), &std::free);
        window.frame = QRect(origin ? origin->dst_x : geometry->x, origin ? origin->dst_y : geometry->y,
                             geometry->width, geometry->height);
        QByteArray name = x.property(window.id, netName, utf8);
        if (name.isEmpty())
            name = x.property(window.id, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
        window.title = QString::fromUtf8(name);
        const QByteArray pid = x.property(window.id, pidAtom, XCB_ATOM_CARDINAL, 1);
        // A missing or short property leaves pid at 0, the value for unknown.
        if (pid.size() >= 4) {
            quint32 value = 0;
            std::memcpy(&value, pid.constData(), 4);
            window.pid = value;
        }
        // A window may list several types; a single one from the unusual list is enough. A window
        // that lists none stays normal.
        for (quint32 type : x.windows(window.id, typeAtom))
            if (unusual.contains(type))
                window.normal = false;
        window.hidden = x.windows(window.id, stateAtom).contains(hiddenAtom);
        // The property holds two strings, each ended by a null byte: "xterm\0XTerm\0" gives
        // instance "xterm" and class "XTerm". value() gives an empty string for a part that is
        // absent.
        const QList<QByteArray> wmClass = x.property(window.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
        window.instance = wmClass.value(0);
        window.windowClass = wmClass.value(1);
        window.applicationId = QString::fromUtf8(x.property(window.id, appIdAtom, utf8));
        result.append(window);
    }
    return result;
}

bool activate(quint32 window)
{
    Connection x;
    if (!x)
        return false;
    xcb_client_message_event_t event;
    // The event goes out as raw bytes, so the fields not set below must be zero.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x.atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2;  // from a pager: the user's own request
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Waited for: a request still unread when the connection closes is
    // dropped by the server with it.
    const xcb_void_cookie_t cookie = xcb_send_event_checked(
        x.c, 0, x.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    // The check also yields no error when the connection broke, so the connection is tested as
    // well. True means that the server accepted the event, not that the window manager acted on
    // it.
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(x.c, cookie), &std::free);
    return !error && !xcb_connection_has_error(x.c);
}

bool compositing()
{
    Connection x;
    if (!x)
        return false;
    // A compositing manager owns a selection named after its screen, such as _NET_WM_CM_S0 for
    // screen 0; having an owner is the sign that one runs.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(x.screenNumber);
    auto cookie = xcb_get_selection_owner(x.c, x.atom(name.constData()));
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(x.c, cookie, nullptr), &std::free);
    return reply && reply->owner != XCB_WINDOW_NONE;
}

namespace {

// Pixels of a drawable's rectangle; null when the server refuses.
QImage grab(const Connection& x, xcb_drawable_t drawable, QRect rect)
{
    auto cookie = xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(rect.x()), int16_t(rect.y()),
                                uint16_t(rect.width()), uint16_t(rect.height()), ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(xcb_get_image_reply(x.c, cookie, nullptr),
                                                                       &std::free);
    // The code below takes four bytes per pixel, so other depths are turned away and the length is
    // checked before the data is used.
    if (!reply || (reply->depth != 24 && reply->depth != 32))
        return {};
    const int length = xcb_get_image_data_length(reply.get());
    if (length < rect.width() * rect.height() * 4)
        return {};
    // This QImage only borrows the reply's buffer, which is freed on return; copy() gives the
    // caller pixels of its own. A 100 by 50 grab of 20000 bytes has 400 bytes per line.
    return QImage(xcb_get_image_data(reply.get()), rect.width(), rect.height(), length / rect.height(),
                  QImage::Format_RGB32)
        .copy();
}

}  // namespace

QImage capture(quint32 window, QSize size)
{
    Connection x;
    if (!x || size.isEmpty())
        return {};
    auto geometryCookie = xcb_get_geometry(x.c, window);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(x.c, geometryCookie, nullptr), &std::free);
    if (!geometry || geometry->width == 0 || geometry->height == 0)
        return {};
    const QRect whole(0, 0, geometry->width, geometry->height);
    // The window itself is tried first; a null image leads to the slower path through the root
    // window.
    QImage image = grab(x, window, whole);
    if (image.isNull()) {
        // A window partly off the screen: its visible part, read from the screen.
        auto rootCookie = xcb_get_geometry(x.c, x.root);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> root(
            xcb_get_geometry_reply(x.c, rootCookie, nullptr), &std::free);
        auto translateCookie = xcb_translate_coordinates(x.c, window, x.root, 0, 0);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
            xcb_translate_coordinates_reply(x.c, translateCookie, nullptr), &std::free);
        if (!root || !origin)
            return {};
        const QRect onScreen = QRect(origin->dst_x, origin->dst_y, whole.width(), whole.height())
                                   .intersected(QRect(0, 0, root->width, root->height));
        if (onScreen.isEmpty())
            return {};
        const QImage part = grab(x, x.root, onScreen);
        if (part.isNull())
            return {};
        image = QImage(whole.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        // Puts the visible part back at its place in the window. A 300 by 200 window at -100,50 on
        // a 1920 by 1080 screen shows 200 columns from screen x 0, so each row is copied in from
        // column 100; the columns before it stay black.
        for (int row = 0; row < part.height(); ++row)
            std::memcpy(image.scanLine(onScreen.y() - origin->dst_y + row) + (onScreen.x() - origin->dst_x) * 4,
                        part.constScanLine(row), size_t(part.width()) * 4);
    }
    // The proportions are not kept: the caller must pass a size of the right shape to avoid
    // stretching.
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace x11windows

namespace x11windows {

QImage icon(quint32 window, int preferred)
{
    Connection x;
    if (!x)
        return {};
    // Width, height and that many ARGB pixels, once per size.
    const QByteArray bytes = x.property(window, x.atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 1u << 22);
    const qsizetype count = bytes.size() / 4;
    const auto value = [&bytes](qsizetype index) {
        quint32 item = 0;
        std::memcpy(&item, bytes.constData() + index * 4, 4);
        return item;
    };
    qsizetype chosen = -1;
    quint32 chosenWidth = 0;
    // Walks the icons stored one after another; at is the index of an icon's width, counted in
    // 4-byte items.
    for (qsizetype at = 0; at + 2 <= count;) {
        const quint32 width = value(at);
        const quint32 height = value(at + 1);
        // Sizes come from the other application. An empty, oversized or cut-off icon ends the
        // walk, as the start of the next one can no longer be told; an icon chosen earlier still
        // counts.
        if (width == 0 || height == 0 || width > 4096 || height > 4096
            || qsizetype(width) * qsizetype(height) > count - at - 2)
            break;
        // While the choice is too narrow, a wider icon wins; after that, only a narrower one that
        // is still wide enough. With preferred 64 and widths 16, 128, 48, 64, the choice goes 16,
        // 128, 128, 64. Of equal widths the first stays.
        const bool better = chosen < 0
                            || (chosenWidth < quint32(preferred) ? width > chosenWidth
                                                                 : width >= quint32(preferred) && width < chosenWidth);
        if (better) {
            chosen = at;
            chosenWidth = width;
        }
        // Skips the two size items and the pixels: 258 items for a 16 by 16 icon.
        at += 2 + qsizetype(width) * qsizetype(height);
    }
    if (chosen < 0)
        return {};
    const int width = int(value(chosen));
    const int height = int(value(chosen + 1));
    QImage image(width, height, QImage::Format_ARGB32);
    // Rows are written through scanLine(), and pixel 0 lies two items after the start of the
    // chosen icon.
    for (int row = 0; row < height; ++row) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(row));
        for (int column = 0; column < width; ++column)
            line[column] = value(chosen + 2 + qsizetype(row) * width + column);
    }
    return image;
}

}  // namespace x11windows
