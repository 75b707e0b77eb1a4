// glib's headers use "signals" as a field name, which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "platform/SecretServiceKeychain.h"

#include "platform/KeychainStatus.h"

namespace {

const SecretSchema* schema()
{
    static const SecretSchema s = {
        "com.halvex.desktop.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

int statusOf(const GError* error)
{
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        return keychainstatus::interactionNotAllowed;
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
        return keychainstatus::userCanceled;
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR)
        return keychainstatus::notAvailable;
    return keychainstatus::authFailed;
}

// A failed call drops libsecret's shared connection, so the next call opens
// the Secret Service afresh: a keyring unlocked or started after this one
// (whose session and collections the old connection no longer knows) is used.
[[noreturn]] void fail(GError* error)
{
    const int status = statusOf(error);
    const QString detail = QString::fromUtf8(error->message);
    g_error_free(error);
    secret_service_disconnect();
    throw KeychainFailure(status, detail);
}

}  // namespace

std::optional<QByteArray> SecretServiceKeychain::read(const QString& service, const QString& account)
{
    GError* error = nullptr;
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", s.constData(), "account",
                                                            a.constData(), nullptr);
    if (error)
        fail(error);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    QByteArray out(bytes, qsizetype(length));
    secret_value_unref(value);
    return out;
}

void SecretServiceKeychain::write(const QString& service, const QString& account, const QByteArray& secret)
{
    GError* error = nullptr;
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    const QByteArray label = service.toUtf8() + " " + account.toUtf8();
    SecretValue* value = secret_value_new(secret.constData(), secret.size(), "application/octet-stream");
    const gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr,
                                                          &error, "service", s.constData(), "account", a.constData(), nullptr);
    secret_value_unref(value);
    if (error)
        fail(error);
    if (!ok) {
        secret_service_disconnect();
        throw KeychainFailure(keychainstatus::authFailed, QStringLiteral("secret not stored"));
    }
}

void SecretServiceKeychain::remove(const QString& service, const QString& account)
{
    GError* error = nullptr;
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(), "account", a.constData(), nullptr);
    if (error)
        fail(error);
}

SecretServiceKeychain& SecretServiceKeychain::shared()
{
    static SecretServiceKeychain keychain;
    return keychain;
}
