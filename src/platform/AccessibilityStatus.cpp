/*
 * Asks the session bus about the accessibility bus with short blocking calls and opens the
 * desktop's settings for it. The read calls forbid starting the service and treat a failed or
 * empty reply as false, while enable may start it.
 */
#include "platform/AccessibilityStatus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Each call may block its caller this long, so granted can take up to 700 ms with its two calls.
constexpr int busTimeoutMs = 350;

const QString service = QStringLiteral("org.a11y.Bus");
const QString path = QStringLiteral("/org/a11y/bus");

}  // namespace

namespace accessibilitystatus {

// A status read never starts the bus's launcher: once it appears, every Qt
// program's bridge (this one's too) reads its status on the main thread,
// and a launcher slow to answer freezes the window for up to 25 s.
bool busAnswers()
{
    // The bus uses one string both as service name and as the interface of GetAddress, so service
    // is passed twice.
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetAddress"));
    call.setAutoStartService(false);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, busTimeoutMs);
    // value(0) of an empty argument list is an invalid variant, whose string is empty, so a reply
    // without an address counts as no answer.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().value(0).toString().isEmpty();
}

bool enabled()
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    call.setAutoStartService(false);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, busTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Properties.Get wraps its result in a D-Bus variant, which has to be unpacked before toBool
    // sees the flag.
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

// The address is asked first; without an answer the second call and its wait are skipped.
bool granted()
{
    return busAnswers() && enabled();
}

// Auto-start stays on here, unlike in the reads. True means the Set call was accepted; the flag is
// not read back.
bool enable()
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Set"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, busTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// GNOME's program wins when both are installed, and if it fails to launch, false is returned
// without trying KDE's.
bool openSettings()
{
    const QString gnome = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (!gnome.isEmpty())
        return QProcess::startDetached(gnome, {QStringLiteral("universal-access")});
    const QString kde = QStandardPaths::findExecutable(QStringLiteral("systemsettings"));
    if (!kde.isEmpty())
        return QProcess::startDetached(kde, {QStringLiteral("kcm_access")});
    return false;
}

}  // namespace accessibilitystatus
