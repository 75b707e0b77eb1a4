#include "confined/ConfinedLayer.h"

#include "files/LandingTurn.h"

#include "base/Errors.h"
#include "base/PrivateFolders.h"
#include "confined/KeptVersions.h"
#include "confined/LayerPlace.h"
#include "confined/TreeRemoval.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace {

constexpr auto kMarker = "run.json";
constexpr auto kJournal = "applied";

// What the journals of the layers of a run say (in run, or in one of the
// folders placed on the working folders' mounts), all folders together,
// names below a folder of several written with the folder's name first.
std::optional<ApplyProgress::Partial> partialOf(const QString& run, const QStringList& placed, const QStringList& folders)
{
    std::optional<ApplyProgress::Partial> total;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        QString layer = run + u'/' + QString::number(i);
        for (const QString& elsewhere : placed) {
            if (QFileInfo::exists(elsewhere + u'/' + QString::number(i)))
                layer = elsewhere + u'/' + QString::number(i);
        }
        const std::optional<ApplyProgress::Partial> one =
            ApplyProgress::read(layer + u'/' + QLatin1String(kJournal), layer + QStringLiteral("/upper"), folders[i]);
        if (!one)
            continue;
        if (!total)
            total.emplace();
        total->planned += one->planned;
        total->applied += one->applied;
        total->kept += one->kept;
        if (one->kept > 0)
            total->keptAt = ConfinedLayer::keptPlace() + u'/' + run.section(u'/', -1);
        for (const QByteArray& path : one->notApplied)
            total->notApplied.append(folders.size() > 1 ? QFile::encodeName(folders[i].section(u'/', -1)) + '/' + path : path);
    }
    return total;
}

QByteArray markerText(const QStringList& folders, const QString& owner, const QStringList& placed)
{
    QJsonObject object;
    object.insert(QStringLiteral("owner"), owner);
    object.insert(QStringLiteral("folders"), QJsonArray::fromStringList(folders));
    if (!placed.isEmpty())
        object.insert(QStringLiteral("placed"), QJsonArray::fromStringList(placed));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// True when nothing is left of folder.
bool removeFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const qsizetype slash = path.lastIndexOf('/');
    const DirectoryHandle parent(::open(path.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return parent.isOpen() ? treeremoval::remove(parent.fd(), path.mid(slash + 1)) : errno == ENOENT;
}

// Removes a run's folders of layers: those placed on the working folders' mounts, then its own in place()
// (run, when given). While any stays, so does the marker, naming what stays and no owner: a later start
// removes the rest and takes none of it for a run's lost changes.
void removeRun(const QString& run, const QStringList& placed, const QStringList& folders)
{
    QStringList staying;
    for (const QString& elsewhere : placed) {
        if (!layerplace::removeRunFolder(elsewhere))
            staying.append(elsewhere);
        layerplace::removeIfEmpty(elsewhere);
    }
    if (run.isEmpty())
        return;
    const DirectoryHandle own(::open(QFile::encodeName(run).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    bool left = !staying.isEmpty();
    if (own.isOpen()) {
        for (const QByteArray& name : treeremoval::namesIn(own.fd())) {
            if (name != kMarker && !treeremoval::remove(own.fd(), name))
                left = true;
        }
    }
    if (!left) {
        removeFolder(run);
        return;
    }
    const QByteArray text = markerText(folders, QString(), staying);
    const DirectoryHandle marker(own.isOpen() ? ::openat(own.fd(), kMarker, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600) : -1);
    if (marker.isOpen() && ::write(marker.fd(), text.constData(), size_t(text.size())) != text.size())
        ::unlinkat(own.fd(), kMarker, 0);
}

}  // namespace

struct ConfinedLayer::Live {
    std::mutex lock;
    QString folder;
    QString owner;
    QStringList folders;
    DirectoryHandle marker;
    QList<commandsandbox::ScopedView::Overlay> overlays;
    // The run's folders of layers made on the working folders' own mounts (layerplace).
    QStringList placed;
    // Read where the layer is made, on the main thread; the apply runs on another.
    KeptVersions::Bound keptBound = KeptVersions::bound();
    bool applied = false;
    // Set by a quit, read by an application under way.
    std::atomic<bool> stop{false};
    // How far an application a quit stopped got.
    std::optional<ApplyProgress::Partial> stopped;
    // What the application wrote, and who takes it (whenApplied).
    std::optional<QList<LayerOutcome>> outcomes;
    std::function<void(const QList<LayerOutcome>&)> handler;

    // With lock held: the handler and what it gets, once both are there.
    std::function<void()> takeHandOver()
    {
        if (!outcomes || !handler)
            return {};
        return [handler = std::exchange(handler, {}), written = *outcomes] { handler(written); };
    }

    // With lock held: the marker names no run any more, only the layers for a later start to remove.
    void forgetOwner()
    {
        const QByteArray text = markerText(folders, QString(), placed);
        if (!marker.isOpen() || ::ftruncate(marker.fd(), 0) != 0 ||
            ::pwrite(marker.fd(), text.constData(), size_t(text.size()), 0) != text.size())
            ::unlink(QFile::encodeName(folder + u'/' + QLatin1String(kMarker)).constData());
    }

    // With lock held: the layers and the marker gone (the marker stays for a later start while a layer does).
    void removeAll()
    {
        if (folder.isEmpty())
            return;
        removeRun(folder, placed, folders);
        placed.clear();
        folder.clear();
        marker = DirectoryHandle();
    }
};

namespace {

std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

QList<std::weak_ptr<ConfinedLayer::Live>>& registry()
{
    static QList<std::weak_ptr<ConfinedLayer::Live>> live;
    return live;
}

}  // namespace

QString ConfinedLayer::place()
{
    return apppaths::appData() + QStringLiteral("/ConfinedRuns");
}

QString ConfinedLayer::keptPlace()
{
    return apppaths::appData() + QStringLiteral("/RunVersions");
}

ConfinedLayer::ConfinedLayer(const QStringList& folders, const QString& owner) : m_live(std::make_shared<Live>())
{
    Live& live = *m_live;
    live.owner = owner;
    live.folders = folders;
    try {
        privatefolders::make(place());
        live.folder = place() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
        privatefolders::make(live.folder);
        // A layer on its folder's own mount, where one can be made there, is applied by renames.
        const QString name = live.folder.section(u'/', -1);
        QStringList layers;
        for (const QString& folder : folders) {
            const QString near = layerplace::near(folder, place(), folders);
            const QString run = near.isEmpty() ? live.folder : near + u'/' + name;
            if (!near.isEmpty() && !live.placed.contains(run))
                live.placed.append(run);
            layers.append(run);
        }
        const QByteArray marker = QFile::encodeName(live.folder + u'/' + QLatin1String(kMarker));
        live.marker = DirectoryHandle(::open(marker.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!live.marker.isOpen() || ::flock(live.marker.fd(), LOCK_EX | LOCK_NB) != 0)
            throw WorkspaceError(QString());
        const QByteArray text = markerText(folders, owner, live.placed);
        if (::write(live.marker.fd(), text.constData(), size_t(text.size())) != text.size())
            throw WorkspaceError(QString());
        for (const QString& run : live.placed) {
            if (!layerplace::makeRunFolder(run))
                throw WorkspaceError(QString());
        }
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const QString layer = layers[i] + u'/' + QString::number(i);
            commandsandbox::ScopedView::Overlay overlay{folders[i], layer + QStringLiteral("/upper"), layer + QStringLiteral("/work")};
            privatefolders::make(overlay.upper);
            privatefolders::make(overlay.work);
            // The folder's own mode inside the run is the upper folder's.
            struct stat info {};
            if (::stat(QFile::encodeName(folders[i]).constData(), &info) != 0 ||
                ::chmod(QFile::encodeName(overlay.upper).constData(), info.st_mode & 07777) != 0)
                throw WorkspaceError(QString());
            live.overlays.append(overlay);
        }
    } catch (const std::exception&) {
        live.removeAll();
        throw WorkspaceError(QStringLiteral("无法准备隔离运行的临时目录。"));
    }
    const std::lock_guard guard(registryLock());
    registry().append(m_live);
}

ConfinedLayer::~ConfinedLayer()
{
    remove();
}

const QList<commandsandbox::ScopedView::Overlay>& ConfinedLayer::overlays() const
{
    return m_live->overlays;
}

QList<LayerOutcome> ConfinedLayer::apply(const ConfinedTree& before, const QList<QList<landingrule::Guard>>& guards,
                                        const QStringList& toolchains) const
{
    const ApplyTurn turn = ApplyTurn::wait();
    return apply(turn, before, guards, toolchains);
}

QList<LayerOutcome> ConfinedLayer::apply(const ApplyTurn& turn, const ConfinedTree& before,
                                        const QList<QList<landingrule::Guard>>& guards, const QStringList& toolchains) const
{
    // The turn is taken before a layer's own lock, so a quit (dropLive) still reaches a layer that waits for it.
    Q_ASSERT(turn.held());
    QList<LayerOutcome> outcomes;
    // And a card-less file write's (files/LandingTurn), which judges the folders as this apply leaves them.
    const landingturn::Held landing = landingturn::take();
    const std::lock_guard guard(m_live->lock);
    if (m_live->folder.isEmpty() || m_live->applied)
        return outcomes;
    const QString run = m_live->folder.section(u'/', -1);
    QStringList names;
    for (qsizetype i = 0; i < m_live->overlays.size(); ++i) {
        const commandsandbox::ScopedView::Overlay& overlay = m_live->overlays[i];
        QString name = overlay.folder.section(u'/', -1);
        if (name.isEmpty() || names.contains(name))
            name += u'-' + QString::number(i);
        names.append(name);
        ApplyProgress progress(QFileInfo(overlay.upper).path() + u'/' + QLatin1String(kJournal), &m_live->stop);
        outcomes.append(layerapply::apply(overlay.folder, overlay.upper, before, keptPlace() + u'/' + run + u'/' + name, &progress,
                                          guards.value(i), toolchains));
        if (outcomes.last().stopped)
            break;
    }
    if (std::any_of(outcomes.begin(), outcomes.end(), [](const LayerOutcome& outcome) { return outcome.stopped; }))
        m_live->stopped = partialOf(m_live->folder, m_live->placed, m_live->folders);
    // The runs' versions stay within their bound; this run's stay whatever it is.
    if (std::any_of(outcomes.begin(), outcomes.end(), [](const LayerOutcome& outcome) { return !outcome.keptRoot.isEmpty(); }))
        KeptVersions::prune(keptPlace(), m_live->keptBound, keptPlace() + u'/' + run);
    m_live->outcomes = outcomes;
    // Applied: what is left is only removed, whenever; no later start takes it for a run's lost changes.
    m_live->applied = true;
    m_live->forgetOwner();
    return outcomes;
}

void ConfinedLayer::whenApplied(std::function<void(const QList<LayerOutcome>&)> handler)
{
    const std::lock_guard guard(m_live->lock);
    m_live->handler = std::move(handler);
}

void ConfinedLayer::handOver() const
{
    std::function<void()> handOver;
    {
        const std::lock_guard guard(m_live->lock);
        handOver = m_live->takeHandOver();
    }
    if (handOver)
        handOver();
}

void ConfinedLayer::remove()
{
    if (!m_live)
        return;
    {
        const std::lock_guard guard(m_live->lock);
        m_live->removeAll();
    }
    const std::lock_guard guard(registryLock());
    registry().removeIf([](const std::weak_ptr<Live>& live) { return live.expired(); });
}

QList<ConfinedLayer::Left> ConfinedLayer::dropLive()
{
    QList<std::shared_ptr<Live>> live;
    {
        const std::lock_guard guard(registryLock());
        for (const std::weak_ptr<Live>& weak : registry()) {
            if (std::shared_ptr<Live> strong = weak.lock())
                live.append(std::move(strong));
        }
    }
    // An application under way stops between two changes.
    for (const std::shared_ptr<Live>& layer : live)
        layer->stop = true;
    QList<Left> dropped;
    QList<std::function<void()>> handOvers;
    for (const std::shared_ptr<Live>& layer : live) {
        const std::lock_guard guard(layer->lock);
        if (std::function<void()> handOver = layer->takeHandOver())
            handOvers.append(std::move(handOver));
        if (layer->stopped) {
            dropped.append(Left{layer->owner, layer->folders, layer->folder, {}, std::exchange(layer->stopped, std::nullopt)});
            continue;
        }
        if (layer->folder.isEmpty() || layer->applied)
            continue;
        // Never applied now. The files stay until the run has ended (remove()) or the next start:
        // removing them while the run may still write there could go on without end.
        layer->applied = true;
        layer->forgetOwner();
        dropped.append(Left{layer->owner, layer->folders, layer->folder, {}, std::nullopt});
    }
    // Outside the locks: a handler may look at the layers.
    for (const std::function<void()>& handOver : handOvers)
        handOver();
    return dropped;
}

QList<ConfinedLayer::Left> ConfinedLayer::findLeft()
{
    QList<Left> left;
    const QDir folder(place());
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString run = folder.filePath(name);
        const QByteArray marker = QFile::encodeName(run + u'/' + QLatin1String(kMarker));
        // Only a regular file is a marker: a FIFO or device in its place is never waited on.
        DirectoryHandle held(::open(marker.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat info {};
        if (held.isOpen() && (::fstat(held.fd(), &info) != 0 || !S_ISREG(info.st_mode)))
            held = DirectoryHandle(-1);
        // A marker still locked belongs to a run that goes on.
        if (held.isOpen() && ::flock(held.fd(), LOCK_EX | LOCK_NB) != 0)
            continue;
        Left found{QString(), QStringList(), run, {}, std::nullopt};
        if (held.isOpen()) {
            QFile file;
            if (file.open(held.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
                const QJsonObject object = QJsonDocument::fromJson(file.read(1 << 20)).object();
                for (const QJsonValue& value : object.value(QStringLiteral("folders")).toArray())
                    found.folders.append(value.toString());
                found.owner = object.value(QStringLiteral("owner")).toString();
                for (const QJsonValue& value : object.value(QStringLiteral("placed")).toArray()) {
                    if (layerplace::isRunFolder(value.toString()))
                        found.placed.append(value.toString());
                }
                found.partial = partialOf(run, found.placed, found.folders);
            }
        }
        left.append(found);
    }
    return left;
}

void ConfinedLayer::removeLeft(const Left& run)
{
    QStringList placed;
    for (const QString& elsewhere : run.placed) {
        if (layerplace::isRunFolder(elsewhere))
            placed.append(elsewhere);
    }
    const bool own = !run.place.isEmpty() && QFileInfo(run.place).path() == place();
    removeRun(own ? run.place : QString(), placed, run.folders);
}

QList<ConfinedLayer::Left> ConfinedLayer::removeLeft()
{
    const QList<Left> left = findLeft();
    for (const Left& run : left)
        removeLeft(run);
    return left;
}
