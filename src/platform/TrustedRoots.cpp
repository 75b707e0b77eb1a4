#include "platform/TrustedRoots.h"

#include "base/OneShotWait.h"
#include "platform/CertificateFiles.h"

#include <QCoreApplication>
#include <QFuture>
#include <QSet>
#include <QSslConfiguration>
#include <QtConcurrent>
#include <optional>
#include <utility>

namespace trustedroots {

namespace {

bool named()
{
    return !qEnvironmentVariableIsEmpty("SSL_CERT_FILE") || !qEnvironmentVariableIsEmpty("SSL_CERT_DIR");
}

// What the default configuration is given: none while nothing was installed.
struct Loading {
    std::optional<QFuture<QList<QSslCertificate>>> reading;
    std::optional<QList<QSslCertificate>> installed;
    bool installing = false;  // the read's end installs it
    QList<OneShotWait<bool>> waiting;  // woken once installed
    std::function<QList<QSslCertificate>()> reader;
};

Loading& loading()
{
    static Loading state;
    return state;
}

// The environment's authorities, each once, read through files.
QList<QSslCertificate> fromEnvironment(CertificateFiles& files)
{
    QList<QSslCertificate> found;
    QSet<QByteArray> seen;
    const auto add = [&](const QList<QSslCertificate>& certificates) {
        for (const QSslCertificate& certificate : certificates) {
            const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
            if (!certificate.isNull() && !seen.contains(digest)) {
                seen.insert(digest);
                found.append(certificate);
            }
        }
    };
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (!file.isEmpty())
        add(files.read(file));
    for (const QString& folder : qEnvironmentVariable("SSL_CERT_DIR").split(u':', Qt::SkipEmptyParts))
        add(files.readFolder(folder));  // sorted, so the same folder gives the same list
    return found;
}

// The system's authorities with the environment's; empty when the environment
// names none. One read of both: an authority in both is parsed once.
QList<QSslCertificate> readStores()
{
    CertificateFiles files;
    const QList<QSslCertificate> extra = fromEnvironment(files);
    if (extra.isEmpty())
        return {};
    return files.readSystem() + extra;
}

QList<QSslCertificate> readAuthorities()
{
    const auto reader = loading().reader;
    return reader ? reader() : readStores();
}

void apply(const QList<QSslCertificate>& authorities)
{
    Loading& state = loading();
    if (state.installed)
        return;
    state.installed = authorities;
    for (OneShotWait<bool>& waiter : std::exchange(state.waiting, {}))
        waiter.complete(true);
    if (authorities.isEmpty())
        return;
    // Naming authorities ends the loading of the system's on demand, so they
    // are named too; any the default names already stay.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> named = configuration.caCertificates();
    QSet<QSslCertificate> seen(named.cbegin(), named.cend());
    for (const QSslCertificate& authority : authorities)
        if (!seen.contains(authority)) {
            seen.insert(authority);
            named.append(authority);
        }
    configuration.setCaCertificates(named);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

}  // namespace

QList<QSslCertificate> fromEnvironment()
{
    CertificateFiles files;
    return fromEnvironment(files);
}

QList<QSslCertificate> all()
{
    const Loading& state = loading();
    if (state.installed && !state.installed->isEmpty())
        return *state.installed;
    return QSslConfiguration::systemCaCertificates() + fromEnvironment();
}

void install()
{
    Loading& state = loading();
    if (state.installed)
        return;
    if (state.reading) {
        state.reading->waitForFinished();
        apply(state.reading->result());
        return;
    }
    apply(named() ? readAuthorities() : QList<QSslCertificate>());
}

void readAhead()
{
    Loading& state = loading();
    if (!state.installed && !state.reading && named())
        state.reading = QtConcurrent::run(&readAuthorities);
}

void load()
{
    Loading& state = loading();
    if (state.installed || state.installing)
        return;
    if (!named()) {
        apply({});
        return;
    }
    if (!state.reading)
        state.reading = QtConcurrent::run(&readAuthorities);
    state.installing = true;
    // Installed as soon as read, whether or not a connection waits for it.
    QFuture<void> done = state.reading->then(QCoreApplication::instance(), [](const QList<QSslCertificate>& authorities) {
        apply(authorities);
    });
    Q_UNUSED(done);
}

QCoro::Task<> ready(CancellationToken cancellation)
{
    cancellation.throwIfCancelled();
    Loading& state = loading();
    if (state.installed)
        co_return;
    load();
    if (state.installed)
        co_return;
    // Woken once the read is installed; a cancel wakes it at once, the read goes on.
    OneShotWait<bool> installed;
    state.waiting.append(installed);
    co_await installed.wait(cancellation);
}

bool reading()
{
    const Loading& state = loading();
    return state.reading && !state.reading->isFinished();
}

void setReaderForTesting(std::function<QList<QSslCertificate>()> reader)
{
    loading().reader = std::move(reader);
}

}  // namespace trustedroots
