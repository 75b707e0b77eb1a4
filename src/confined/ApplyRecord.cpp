/*
 * Collects what an apply wrote, refused and kept, and passes applied and kept paths on to the
 * journal when there is one. Each record fills its own outcome without a lock, so one thread at a
 * time may use it; the shared kept versions and the journal have a mutex each. At the end joined()
 * merges the workers' records into the walk's.
 */
#include "confined/ApplyRecord.h"

#include <unistd.h>

namespace layerapply {

void ApplyRecord::written(const QByteArray& relative, bool existed, std::optional<QByteArray> old, std::optional<QByteArray> now)
{
    using Change = LayerOutcome::Written::Change;
    outcome.written.append(LayerOutcome::Written{relative, existed ? Change::changed : Change::added, std::move(old), std::move(now)});
    applied(relative);
}

void ApplyRecord::applied(const QByteArray& relative)
{
    ++outcome.applied;
    if (shared.progress) {
        const std::lock_guard lock(shared.progressLock);
        shared.progress->applied(relative);
    }
}

void ApplyRecord::journalKept(const QByteArray& relative)
{
    if (shared.progress) {
        const std::lock_guard lock(shared.progressLock);
        shared.progress->kept(relative);
    }
}

void ApplyRecord::keep(int layer, const QByteArray& name, const QByteArray& relative, QString reason)
{
    QString at;
    {
        // Released before the journal is written, so keptLock and progressLock are not held
        // together and cannot block each other.
        const std::lock_guard lock(shared.keptLock);
        at = shared.kept.keep(layer, name, relative);
    }
    if (!at.isEmpty())
        outcome.keptRoot = shared.kept.root();
    // The refusal is recorded even when no copy was kept; its path is then empty and the journal
    // gets no line.
    outcome.refused.append(LayerOutcome::Refusal{relative, std::move(reason), at});
    if (!at.isEmpty())
        journalKept(relative);
}

bool ApplyRecord::keepTree(int layer, const QByteArray& relative, const QString& reason, bool listed)
{
    QList<KeptVersions::Kept> all;
    {
        const std::lock_guard lock(shared.keptLock);
        if (listed || !shared.kept.root().isEmpty())
            all = shared.kept.keepTree(layer, relative);
    }
    for (const KeptVersions::Kept& one : all) {
        if (!one.path.isEmpty())
            outcome.keptRoot = shared.kept.root();
        outcome.refused.append(LayerOutcome::Refusal{one.relative, reason, one.path});
        if (!one.path.isEmpty())
            journalKept(one.relative);
    }
    return !all.isEmpty();
}

QByteArray ApplyRecord::temporaryName()
{
    // The process id and an atomic counter keep names apart between workers: process 4242 gets
    // endings 4242-1, then 4242-2.
    return ".tamsel-layer-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(++shared.temporaries);
}

LayerOutcome ApplyRecord::joined() const
{
    // Reads the workers' records without a lock, so they must have finished.
    LayerOutcome all;
    const auto take = [&all](const LayerOutcome& part) {
        all.applied += part.applied;
        all.stopped = all.stopped || part.stopped;
        if (all.keptRoot.isEmpty())
            all.keptRoot = part.keptRoot;
    };
    qsizetype written = 0;
    qsizetype refused = 0;
    for (const Part& part : parts) {
        // Each part holds the length of the walk's lists when its entry was met. With 5 written
        // and parts at 2 and 4, the order is walk items 0 to 1, the first part, items 2 to 3, the
        // second part, item 4.
        all.written.append(outcome.written.mid(written, part.written - written));
        all.refused.append(outcome.refused.mid(refused, part.refused - refused));
        written = part.written;
        refused = part.refused;
        all.written.append(part.entry->outcome.written);
        all.refused.append(part.entry->outcome.refused);
        take(part.entry->outcome);
    }
    all.written.append(outcome.written.mid(written));
    all.refused.append(outcome.refused.mid(refused));
    take(outcome);
    all.switched = outcome.switched;
    all.keptStopped = outcome.keptStopped;
    return all;
}

}  // namespace layerapply
