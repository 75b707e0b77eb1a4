// The secret service module (libtamsel_secrets.so): libsecret, loaded by
// SecretServiceKeychain at the first keychain call.
// glib's headers use "signals" as a field name, which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "platform/KeychainStatus.h"
#include "platform/SecretModuleTable.h"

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
int fail(GError* error, QString& detail)
{
    const int status = statusOf(error);
    detail = QString::fromUtf8(error->message);
    g_error_free(error);
    secret_service_disconnect();
    return status;
}

void take(SecretValue* value, QByteArray& secret)
{
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    secret = QByteArray(bytes, qsizetype(length));
    secret_value_unref(value);
}

// The item's secret without unlocking anything; a locked item gives
// lockedStatus. After a lookup that found no value this tells an item whose
// unlock prompt was dismissed (the lookup reports no error for it) from no
// item, and reads one that was unlocked meanwhile another way.
int search(const QByteArray& service, const QByteArray& account, QByteArray& secret, bool& found, QString& detail,
           int lockedStatus)
{
    GError* error = nullptr;
    GHashTable* attributes =
        secret_attributes_build(schema(), "service", service.constData(), "account", account.constData(), nullptr);
    GList* items = secret_service_search_sync(nullptr, schema(), attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error)
        return fail(error, detail);
    int status = 0;
    for (GList* each = items; each && !found; each = each->next) {
        auto* item = static_cast<SecretItem*>(each->data);
        if (secret_item_get_locked(item)) {
            status = lockedStatus;
            detail = QStringLiteral("the keyring stayed locked");
            continue;
        }
        if (!secret_item_load_secret_sync(item, nullptr, &error)) {
            status = error ? fail(error, detail) : keychainstatus::authFailed;
            break;
        }
        if (SecretValue* value = secret_item_get_secret(item)) {
            take(value, secret);
            found = true;
            status = 0;
        }
    }
    g_list_free_full(items, g_object_unref);
    return status;
}

int read(const QByteArray& service, const QByteArray& account, QByteArray& secret, bool& found, QString& detail)
{
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", service.constData(),
                                                            "account", account.constData(), nullptr);
    if (error)
        return fail(error, detail);
    found = value != nullptr;
    if (!value)
        return search(service, account, secret, found, detail, keychainstatus::userCanceled);
    take(value, secret);
    return 0;
}

int peek(const QByteArray& service, const QByteArray& account, QByteArray& secret, bool& found, QString& detail)
{
    found = false;
    return search(service, account, secret, found, detail, keychainstatus::interactionNotAllowed);
}

int write(const QByteArray& service, const QByteArray& account, const QByteArray& secret, QString& detail)
{
    GError* error = nullptr;
    const QByteArray label = service + " " + account;
    SecretValue* value = secret_value_new(secret.constData(), secret.size(), "application/octet-stream");
    const gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr,
                                                          &error, "service", service.constData(), "account",
                                                          account.constData(), nullptr);
    secret_value_unref(value);
    // A store into a locked collection first asks to unlock it; a locked
    // collection after that means the unlock prompt was dismissed.
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
        fail(error, detail);
        return keychainstatus::userCanceled;
    }
    if (error)
        return fail(error, detail);
    if (!ok) {
        secret_service_disconnect();
        detail = QStringLiteral("secret not stored");
        return keychainstatus::authFailed;
    }
    return 0;
}

// The items are looked up with the locked ones, which are unlocked first (the
// unlock prompt): a plain clear passes over an item of a locked collection and
// reports success with the secret still stored.
int remove(const QByteArray& service, const QByteArray& account, QString& detail)
{
    GError* error = nullptr;
    GHashTable* attributes =
        secret_attributes_build(schema(), "service", service.constData(), "account", account.constData(), nullptr);
    GList* items = secret_service_search_sync(nullptr, schema(), attributes,
                                              SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &error);
    g_hash_table_unref(attributes);
    if (error)
        return fail(error, detail);
    int status = 0;
    for (GList* each = items; each; each = each->next) {
        auto* item = static_cast<SecretItem*>(each->data);
        if (secret_item_get_locked(item)) {
            // The unlock prompt was dismissed.
            status = keychainstatus::userCanceled;
            detail = QStringLiteral("the keyring stayed locked");
            continue;
        }
        if (!secret_item_delete_sync(item, nullptr, &error)) {
            status = error ? fail(error, detail) : keychainstatus::authFailed;
            break;
        }
    }
    g_list_free_full(items, g_object_unref);
    return status;
}

const SecretModuleTable table{read, write, remove, peek};

}  // namespace

extern "C" Q_DECL_EXPORT const SecretModuleTable* tamselSecretTable()
{
    return &table;
}
