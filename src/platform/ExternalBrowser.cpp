/*
 * Hands an address to the default https application through gio and reports any failure by
 * callback. open first rules out files that would block gio, then looks up the browser and
 * launches it; each failing step ends in report, so at most one message is sent.
 */
#include "platform/ExternalBrowser.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/DesktopEntryFolders.h"
#include "platform/GioLibrary.h"

namespace externalbrowser {

namespace {

void report(std::function<void(const QString&)> onFailure, QString message)
{
    if (!onFailure)
        return;
    // Queued even when the caller is on the main thread, so onFailure never runs inside open.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [onFailure = std::move(onFailure), message] { onFailure(message); },
        Qt::QueuedConnection);
}

}  // namespace

void open(const QUrl& url, std::function<void(const QString&)> onFailure)
{
    if (const std::optional<QString> refused = desktopentryfolders::unreadable()) {
        report(std::move(onFailure), desktopentryfolders::problem(*refused));
        return;
    }
    const GioLibrary* gio = gioLibrary();
    GAppInfo* browser = gio ? gio->g_app_info_get_default_for_uri_scheme("https") : nullptr;
    if (!browser) {
        report(std::move(onFailure), noBrowser);
        return;
    }
    const QByteArray address = url.toString(QUrl::FullyEncoded).toUtf8();
    // A one-element list on the stack that borrows the bytes of address; both must outlive the
    // launch call, and neither may be freed through GLib.
    GList uris{};
    uris.data = const_cast<char*>(address.constData());
    GError* error = nullptr;
    // GIO splits the entry's Exec line into arguments itself; no shell runs.
    const gboolean launched = gio->g_app_info_launch_uris(browser, &uris, nullptr, &error);
    gio->g_object_unref(browser);
    if (launched)
        return;
    const QString reason = error ? QString::fromUtf8(error->message) : QString();
    if (error)
        g_error_free(error);
    report(std::move(onFailure), openFailed + reason);
}

}  // namespace externalbrowser
