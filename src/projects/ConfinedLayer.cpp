/*
 * Gives each working folder of a run an upper and a work folder for an overlay, whose changes are
 * later applied to the real folders or dropped. The state sits in a shared Live object, held by
 * the ConfinedLayer and known weakly to a process-wide registry, through which dropLive() reaches
 * runs still going on. On disk a locked marker file tells a live run from one whose process died,
 * which removeLeft() reports and clears. apply() takes effect once, and only before remove() or
 * dropLive(). A Live's lock and the registry's are not held together.
 */
#include "projects/ConfinedLayer.h"

#include "base/Errors.h"
#include "base/PrivateFolders.h"
#include "platform/AppPaths.h"
#include "projects/LayerPlace.h"
#include "projects/TreeRemoval.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <mutex>

namespace {

constexpr auto kMarker = "run.json";

QByteArray markerText(const QStringList& folders, const QString& owner, const QStringList& placed)
{
    QJsonObject object;
    object.insert(QStringLiteral("owner"), owner);
    object.insert(QStringLiteral("folders"), QJsonArray::fromStringList(folders));
    if (!placed.isEmpty())
        object.insert(QStringLiteral("placed"), QJsonArray::fromStringList(placed));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Opens the parent and removes the last part of the path within it: for /a/b it opens /a and
// removes b. Does nothing when the parent cannot be opened.
void removeFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const qsizetype slash = path.lastIndexOf('/');
    const DirectoryHandle parent(::open(path.left(slash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.isOpen())
        treeremoval::remove(parent.fd(), path.mid(slash + 1));
}

}  // namespace

struct ConfinedLayer::Live {
    std::mutex lock;
    // Empty before the run folder is named and again after removeAll(), so a second removal does
    // nothing.
    QString folder;
    QString owner;
    QStringList folders;
    // The flock on the marker lasts while this descriptor is open, so it also ends when the
    // process dies.
    DirectoryHandle marker;
    QList<commandsandbox::ScopedView::Overlay> overlays;
    // The run's folders of layers made on the working folders' own mounts (layerplace).
    QStringList placed;
    // Also set by dropLive(), to bar a later apply().
    bool applied = false;

    // With lock held: the layers and the marker gone.
    void removeAll()
    {
        if (folder.isEmpty())
            return;
        // The placed folders go before the marker, which names them: if the process dies in
        // between, a marker still there lets removeLeft() find the rest.
        for (const QString& elsewhere : placed)
            removeFolder(elsewhere);
        placed.clear();
        ::unlink(QFile::encodeName(folder + u'/' + QLatin1String(kMarker)).constData());
        removeFolder(folder);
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

// Weak pointers, so that the registry keeps no layer alive.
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
            // Folders with the same near place share one run folder, listed once; their layers
            // differ by index, as in run/0 and run/1.
            if (!near.isEmpty() && !live.placed.contains(run))
                live.placed.append(run);
            layers.append(run);
        }
        const QByteArray marker = QFile::encodeName(live.folder + u'/' + QLatin1String(kMarker));
        live.marker = DirectoryHandle(::open(marker.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!live.marker.isOpen() || ::flock(live.marker.fd(), LOCK_EX | LOCK_NB) != 0)
            throw WorkspaceError(QString());
        // Written before the placed folders are made, so a process killed after this leaves a
        // marker that names them.
        const QByteArray text = markerText(folders, owner, live.placed);
        if (::write(live.marker.fd(), text.constData(), size_t(text.size())) != text.size())
            throw WorkspaceError(QString());
        for (const QString& run : live.placed) {
            if (::mkdir(QFile::encodeName(run).constData(), 0700) != 0)
                throw WorkspaceError(QString());
        }
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const QString layer = layers[i] + u'/' + QString::number(i);
            commandsandbox::ScopedView::Overlay overlay{folders[i], layer + QStringLiteral("/upper"), layer + QStringLiteral("/work")};
            privatefolders::make(overlay.upper);
            privatefolders::make(overlay.work);
            // The folder's own mode inside the run is the upper folder's.
            struct stat info {};
            // The mask drops the file type, so a mode of 040755 gives 0755; chmod sets it exactly,
            // as the umask does not apply to it.
            if (::stat(QFile::encodeName(folders[i]).constData(), &info) != 0 ||
                ::chmod(QFile::encodeName(overlay.upper).constData(), info.st_mode & 07777) != 0)
                throw WorkspaceError(QString());
            live.overlays.append(overlay);
        }
    } catch (const std::exception&) {
        // No lock is needed, as the layer is not registered yet; the cleanup is done here because
        // a constructor that throws gets no destructor call.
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

// Gives one outcome per overlay, in the order of the folders, or none when the layer was removed,
// dropped or applied before. The lock is held throughout, so dropLive() waits for an apply under
// way and then passes over it.
QList<LayerOutcome> ConfinedLayer::apply(const ConfinedTree& before) const
{
    QList<LayerOutcome> outcomes;
    const std::lock_guard guard(m_live->lock);
    if (m_live->folder.isEmpty() || m_live->applied)
        return outcomes;
    for (const commandsandbox::ScopedView::Overlay& overlay : m_live->overlays)
        outcomes.append(layerapply::apply(overlay.folder, overlay.upper, before));
    // Applied: what is left is only removed, whenever; no later start takes it for a run's lost changes.
    m_live->applied = true;
    ::unlink(QFile::encodeName(m_live->folder + u'/' + QLatin1String(kMarker)).constData());
    return outcomes;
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
    // m_live still holds this object's Live, so its own entry has not expired yet and goes with a
    // later removal.
    registry().removeIf([](const std::weak_ptr<Live>& live) { return live.expired(); });
}

QList<ConfinedLayer::Left> ConfinedLayer::dropLive()
{
    // Strong copies let the registry lock go before a layer's lock is taken, which an apply may
    // hold for long.
    QList<std::shared_ptr<Live>> live;
    {
        const std::lock_guard guard(registryLock());
        for (const std::weak_ptr<Live>& weak : registry()) {
            if (std::shared_ptr<Live> strong = weak.lock())
                live.append(std::move(strong));
        }
    }
    QList<Left> dropped;
    for (const std::shared_ptr<Live>& layer : live) {
        const std::lock_guard guard(layer->lock);
        if (layer->folder.isEmpty() || layer->applied)
            continue;
        // Never applied now. The files stay until the run has ended (remove()) or the next start:
        // removing them while the run may still write there could go on without end.
        layer->applied = true;
        ::unlink(QFile::encodeName(layer->folder + u'/' + QLatin1String(kMarker)).constData());
        dropped.append(Left{layer->owner, layer->folders});
    }
    return dropped;
}

// A run folder with an unlocked marker is reported and removed; one without a marker, as apply()
// and dropLive() leave it, is removed unreported. Call it before the process makes layers of its
// own, since a missing marker counts as left behind.
QList<ConfinedLayer::Left> ConfinedLayer::removeLeft()
{
    QList<Left> left;
    const QDir folder(place());
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString run = folder.filePath(name);
        const QByteArray marker = QFile::encodeName(run + u'/' + QLatin1String(kMarker));
        const DirectoryHandle held(::open(marker.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // A marker still locked belongs to a run that goes on.
        if (held.isOpen() && ::flock(held.fd(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (held.isOpen()) {
            QFile file;
            // held keeps ownership of the descriptor, so it is closed once and the lock lasts
            // through the removal below.
            if (file.open(held.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
                // Reads at most 1 MiB; text that is no JSON object gives an empty owner and no
                // folders, and the run folder is still removed.
                const QJsonObject object = QJsonDocument::fromJson(file.read(1 << 20)).object();
                QStringList folders;
                for (const QJsonValue& value : object.value(QStringLiteral("folders")).toArray())
                    folders.append(value.toString());
                left.append(Left{object.value(QStringLiteral("owner")).toString(), folders});
                for (const QJsonValue& value : object.value(QStringLiteral("placed")).toArray()) {
                    // The paths come from a file on disk, so only those layerplace recognises as
                    // run folders are removed.
                    if (layerplace::isRunFolder(value.toString()))
                        removeFolder(value.toString());
                }
            }
        }
        removeFolder(run);
    }
    return left;
}
