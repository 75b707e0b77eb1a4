#pragma once

#include "confined/ApplyProgress.h"
#include "confined/ConfinedTree.h"
#include "confined/KeptVersions.h"
#include "confined/LayerApply.h"
#include "confined/LayerTexts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// What one layer's apply (confined/LayerApply) records as it goes: the walk's
// record and, for each file or link a worker thread applies, one of its own,
// taken into the walk's lists where the walk met the entry, so the outcome is
// in walk order whichever thread applied what.
namespace layerapply {

// What the walk and its workers share in one apply.
struct ApplyShared {
    const ConfinedTree& before;
    QByteArray root;
    KeptVersions kept;
    ApplyProgress* progress = nullptr;
    QHash<QByteArray, QString> landing;  // what the landing rule refuses
    layertexts::Budget texts;            // what is left for the texts of all the apply writes or removes
    std::atomic<quint64> temporaries = 0;
    std::mutex keptLock;      // the kept versions and their folders, made as needed
    std::mutex progressLock;  // the journal's lines
};

struct ApplyRecord {
    explicit ApplyRecord(ApplyShared& with) : shared(with), before(with.before), root(with.root), texts(with.texts), landing(with.landing) {}
    ApplyShared& shared;
    const ConfinedTree& before;
    const QByteArray& root;
    layertexts::Budget& texts;
    const QHash<QByteArray, QString>& landing;
    LayerOutcome outcome;
    QByteArray madeTree;  // the outermost folder made last, its depth already judged
    // An entry a worker applies, taken into these lists where the walk met it.
    struct Part {
        qsizetype written = 0;
        qsizetype refused = 0;
        std::shared_ptr<ApplyRecord> entry;
    };
    QList<Part> parts;

    QByteArray absolute(const QByteArray& relative) const { return relative.isEmpty() ? root : root + '/' + relative; }
    void refuse(const QByteArray& relative, QString reason)
    {
        outcome.refused.append(LayerOutcome::Refusal{relative.isEmpty() ? QByteArray(".") : relative, std::move(reason)});
    }
    // Applied, and the file name at relative (open in real) recorded as written over what was there.
    void wrote(int real, const QByteArray& name, const QByteArray& relative, bool existed, std::optional<QByteArray> old)
    {
        written(relative, existed, std::move(old), layertexts::of(real, name, texts));
    }
    // The same, the file's text read from file, the run's file open before it was put in place.
    void wroteOpen(int file, const QByteArray& relative, bool existed, std::optional<QByteArray> old)
    {
        written(relative, existed, std::move(old), file >= 0 ? layertexts::ofOpen(file, texts) : std::nullopt);
    }
    void written(const QByteArray& relative, bool existed, std::optional<QByteArray> old, std::optional<QByteArray> now);
    void applied(const QByteArray& relative);
    bool stopping()
    {
        outcome.stopped = outcome.stopped || (shared.progress && shared.progress->stopRequested());
        return outcome.stopped;
    }
    // Left as the user has it; the run's version of name in layer kept.
    void keep(int layer, const QByteArray& name, const QByteArray& relative, QString reason);
    // All the run wrote below the folder open as layer (at relative) kept, each named with reason;
    // with nowhere to keep them, each is named only when listed.
    bool keepTree(int layer, const QByteArray& relative, const QString& reason, bool listed);
    QByteArray temporaryName();
    // This record with its workers' entries taken in where the walk met them.
    LayerOutcome joined() const;

private:
    void journalKept(const QByteArray& relative);
};

}  // namespace layerapply
