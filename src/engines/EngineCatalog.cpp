/*
 * Builds the list of model ids offered for an engine. builtIn holds a fixed list per engine, and
 * catalog returns it unchanged for all but codex. For codex it reads a size-limited cache file
 * under the home folder and passes the bytes to codexCacheModels, which filters and orders the
 * ids. A file that can't be read, or that yields no ids, leads back to the fixed list.
 */
#include "engines/EngineCatalog.h"

#include "engines/EngineCommandLine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace enginecatalog {

namespace {

constexpr qint64 kCacheLimit = 16 * 1024 * 1024;

}  // namespace

QStringList builtIn(OfficialCLIEngine engine)
{
    switch (engine) {
    case OfficialCLIEngine::codex: return {"gpt-6.3-astra", "gpt-6.2-astra", "gpt-6.2-sol", "gpt-6.1-sol"};
    case OfficialCLIEngine::claude: return {"sonnet", "opus", "haiku"};
    case OfficialCLIEngine::antigravity: return {"gemini-4-neon-high", "gemini-4-carbon-medium", "gemini-4-hydrogen-low"};
    case OfficialCLIEngine::gemini: return {"auto", "gemini-2.5-pro", "gemini-2.5-flash"};
    case OfficialCLIEngine::grok:
        return {"grok-4.6", "grok-4.5", "grok-4.3", "grok-4.20-0309-reasoning", "grok-4.20-0309-non-reasoning"};
    case OfficialCLIEngine::muse: return {"muse-spark", "muse-wonder", "muse-ember"};
    case OfficialCLIEngine::qwen: return {"qwen3-coder-plus", "qwen3-max", "qwq-plus"};
    case OfficialCLIEngine::kimi: return {"kimi-k2.5", "kimi-k2-thinking", "kimi-latest"};
    }
    return {};
}

// Known ids come first in built-in order, then the others in file order. A cache listing
// gpt-6.1-sol, then an unknown "foo", then gpt-6.3-astra gives gpt-6.3-astra, gpt-6.1-sol, foo.
QStringList codexCacheModels(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return {};
    const QJsonValue models = document.object().value(QStringLiteral("models"));
    if (!models.isArray())
        return {};
    // The whole file is rejected when any entry is malformed.
    QList<std::pair<QString, std::optional<QString>>> entries;
    for (const QJsonValue& value : models.toArray()) {
        if (!value.isObject())
            return {};
        const QJsonObject model = value.toObject();
        const QJsonValue slug = model.value(QStringLiteral("slug"));
        const QJsonValue visibility = model.value(QStringLiteral("visibility"));
        // A missing or null visibility is accepted; any other non-string value makes the entry
        // malformed.
        if (!slug.isString() || !(visibility.isUndefined() || visibility.isNull() || visibility.isString()))
            return {};
        entries.append({slug.toString(), visibility.isString() ? std::optional(visibility.toString()) : std::nullopt});
    }
    const QStringList known = builtIn(OfficialCLIEngine::codex);
    QSet<QString> kept;
    QStringList others;
    for (const auto& [slug, visibility] : entries) {
        // A built-in id stays whatever its visibility. An unknown one must be marked "list", and
        // an absent visibility compares unequal to that.
        if (visibility != QStringLiteral("list") && !known.contains(slug))
            continue;
        if (!enginecommand::validModel(slug) || kept.contains(slug))
            continue;
        kept.insert(slug);
        if (!known.contains(slug))
            others << slug;
    }
    QStringList result;
    for (const QString& id : known)
        if (kept.contains(id))
            result << id;
    return result + others;
}

QStringList catalog(OfficialCLIEngine engine, const EngineLocations& locations)
{
    const QStringList fallback = builtIn(engine);
    if (engine != OfficialCLIEngine::codex)
        return fallback;
    const QString path = locations.home + QStringLiteral("/.codex/models_cache.json");
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    // lstat examines the path itself, so a symbolic link fails the regular-file test even when its
    // target is a regular file.
    if (::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) || qint64(info.st_size) > kCacheLimit)
        return fallback;
    // Opened without following a link put in place since the look-up.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fallback;
    QFile file;
    // The file object closes the descriptor only once this open succeeds, so the failure branch
    // has to close it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fallback;
    }
    // Asking for one byte more than the limit shows when the file has grown since lstat; it is
    // then refused instead of being parsed cut short.
    const QByteArray data = file.read(kCacheLimit + 1);
    if (file.error() != QFileDevice::NoError || data.size() > kCacheLimit)
        return fallback;
    const QStringList models = codexCacheModels(data);
    return models.isEmpty() ? fallback : models;
}

}  // namespace enginecatalog
