#include "platform/TrustedRoots.h"

#include "base/OneShotWait.h"
#include "platform/CertificateFiles.h"

#include <QCoreApplication>
#include <QFuture>
#include <QSet>
#include <QSslConfiguration>
#include <QtConcurrent>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace trustedroots {

namespace {

bool named()
{
    return !qEnvironmentVariableIsEmpty("SSL_CERT_FILE") || !qEnvironmentVariableIsEmpty("SSL_CERT_DIR");
}

// The configuration read for the default, installed once.
struct Loading {
    std::optional<QFuture<std::optional<QSslConfiguration>>> reading;
    bool installed = false;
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

// The environment's certificate blocks that the system's looked-up store
// does not hold, each once, unparsed.
QList<QByteArray> environmentBlocks(CertificateFiles& files)
{
    QSet<QByteArray> seen = files.systemLookedUp();
    QList<QByteArray> found;
    const auto add = [&](const QList<QByteArray>& blocks) {
        for (const QByteArray& block : blocks)
            if (!seen.contains(block) && QByteArray::fromBase64Encoding(block, QByteArray::AbortOnBase64DecodingErrors)) {
                seen.insert(block);
                found.append(block);
            }
    };
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (!file.isEmpty())
        add(files.blocks(file));
    for (const QString& folder : qEnvironmentVariable("SSL_CERT_DIR").split(u':', Qt::SkipEmptyParts))
        add(files.folderBlocks(folder));
    return found;
}

QByteArray pemOf(const QList<QByteArray>& blocks)
{
    QByteArray pem;
    for (const QByteArray& block : blocks) {
        pem += "-----BEGIN CERTIFICATE-----\n";
        for (qsizetype at = 0; at < block.size(); at += 64)
            pem += block.mid(at, 64) + '\n';
        pem += "-----END CERTIFICATE-----\n";
    }
    return pem;
}

// Adds the authorities of pem to configuration through the toolkit's path
// form, which keeps the system's authorities looked up by name as
// connections need them (a list, set or added, ends that, and every system
// authority would have to be parsed first). The path is an anonymous file
// of the process's own.
bool addKeepingLookups(QSslConfiguration& configuration, const QByteArray& pem)
{
    const int fd = ::memfd_create("tamsel-authorities", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = true;
    for (qsizetype at = 0; written && at < pem.size();) {
        const ssize_t wrote = ::write(fd, pem.constData() + at, size_t(pem.size() - at));
        written = wrote > 0 || (wrote < 0 && errno == EINTR);
        at += std::max<ssize_t>(wrote, 0);
    }
    const bool added = written
                       && configuration.addCaCertificates(QStringLiteral("/proc/self/fd/%1").arg(fd), QSsl::Pem,
                                                          QSslCertificate::PatternSyntax::FixedString);
    ::close(fd);
    return added;
}

// The default configuration with the environment's authorities; none when
// the system's store holds them all (the default then stays as it is, and
// the toolkit's TLS backend is not loaded for it).
std::optional<QSslConfiguration> readConfiguration()
{
    QByteArray pem;
    if (const auto reader = loading().reader) {
        for (const QSslCertificate& certificate : reader())
            pem += certificate.toPem();
    } else {
        CertificateFiles files;
        pem = pemOf(environmentBlocks(files));
    }
    if (pem.isEmpty())
        return std::nullopt;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (addKeepingLookups(configuration, pem))
        return configuration;
    // Named as a list: the system's with them, each once; any the default names already stay.
    CertificateFiles files;
    QList<QSslCertificate> named = configuration.caCertificates();
    QSet<QSslCertificate> seen(named.cbegin(), named.cend());
    for (const QSslCertificate& authority : files.readSystem() + QSslCertificate::fromData(pem))
        if (!seen.contains(authority)) {
            seen.insert(authority);
            named.append(authority);
        }
    configuration.setCaCertificates(named);
    return configuration;
}

void apply(const std::optional<QSslConfiguration>& configuration)
{
    Loading& state = loading();
    if (state.installed)
        return;
    state.installed = true;
    if (configuration)
        QSslConfiguration::setDefaultConfiguration(*configuration);
    for (OneShotWait<bool>& waiter : std::exchange(state.waiting, {}))
        waiter.complete(true);
}

// Installs a read that has ended: its queued installation may wait behind
// the first paint and what that queued on the main thread.
bool applyIfRead()
{
    Loading& state = loading();
    if (state.installed || !state.reading || !state.reading->isFinished())
        return state.installed;
    apply(state.reading->result());
    return true;
}

}  // namespace

QList<QSslCertificate> fromEnvironment()
{
    CertificateFiles files;
    return fromEnvironment(files);
}

QSslConfiguration configuration()
{
    if (loading().installed || !named())
        return QSslConfiguration::defaultConfiguration();
    return readConfiguration().value_or(QSslConfiguration::defaultConfiguration());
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
    apply(named() ? readConfiguration() : std::nullopt);
}

void readAhead()
{
    Loading& state = loading();
    if (!state.installed && !state.reading && named())
        state.reading = QtConcurrent::run(&readConfiguration);
}

void load()
{
    Loading& state = loading();
    if (state.installed || state.installing)
        return;
    if (!named()) {
        apply(std::nullopt);
        return;
    }
    if (!state.reading)
        state.reading = QtConcurrent::run(&readConfiguration);
    state.installing = true;
    // Installed as soon as read, whether or not a connection waits for it.
    QFuture<void> done = state.reading->then(QCoreApplication::instance(), [](const std::optional<QSslConfiguration>& configuration) {
        apply(configuration);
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
    if (applyIfRead())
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
