#pragma once

#include "confined/ApplyTurn.h"
#include "confined/LayerApply.h"
#include "platform/CommandSandbox.h"
#include "projects/process/DirectoryHandle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The layers of one confined run in the app's private state: for each
// working folder the upper and work folders of its overlay, and a marker
// that names the folders and the run and stays locked while the run lives,
// so a later start knows the layers a crash left behind.
class ConfinedLayer {
public:
    // Makes the layers of folders (canonical, none inside another) for the
    // run owner names (free text kept in the marker). Throws WorkspaceError.
    ConfinedLayer(const QStringList& folders, const QString& owner);
    ConfinedLayer(ConfinedLayer&&) = default;
    ConfinedLayer& operator=(ConfinedLayer&&) = default;
    ~ConfinedLayer();

    const QList<commandsandbox::ScopedView::Overlay>& overlays() const;

    // Applies each layer to its folder, once; the outcomes in the order of
    // the folders, none when the layers were dropped at a quit. Each change
    // applied is journalled beside the marker (ApplyProgress) and the run's
    // versions of what the user changed meanwhile are kept in keptPlace().
    // The marker goes after it: what is left is removed by remove(), or by a
    // later start. guards, in the order of the folders, say where each
    // folder's repositories run or read what lands (projects/git/RepositoryGuards),
    // read in the same turn. One layer at a time in the process, in the turn
    // the caller holds, its look and apply together; off the main thread.
    QList<LayerOutcome> apply(const ApplyTurn& turn, const ConfinedTree& before,
                              const QList<QList<landingrule::Guard>>& guards = {}, const QStringList& toolchains = {}) const;
    // The same, once this thread has waited for its turn.
    QList<LayerOutcome> apply(const ConfinedTree& before, const QList<QList<landingrule::Guard>>& guards = {},
                              const QStringList& toolchains = {}) const;
    // What an application wrote goes to handler once: by handOver(), or by
    // dropLive() at a quit that came before handOver(). Both on the main thread.
    void whenApplied(std::function<void(const QList<LayerOutcome>&)> handler);
    void handOver() const;
    // Removes the layers and the marker; done by the destructor otherwise.
    void remove();

    // The folder the layers of all runs live in.
    static QString place();
    // The folder the runs' versions of files the user changed meanwhile are kept in.
    static QString keptPlace();

    // What a start finds of runs that ended without their layers applied,
    // or a quit of the runs it stopped.
    struct Left {
        QString owner;
        QStringList folders;
        QString place;  // the run's folder of layers
        QStringList placed;  // its folders of layers on the working folders' mounts
        // When an application began and did not end: how far it got, all folders together.
        std::optional<ApplyProgress::Partial> partial;
    };
    // The layers no living run holds, as they were left.
    static QList<Left> findLeft();
    // Removes what findLeft() found of run.
    static void removeLeft(const Left& run);
    // Finds and removes them all at once.
    static QList<Left> removeLeft();
    // At a quit: drops the layers of the runs still going, so that none is
    // applied, stops an application under way between two changes, and
    // takes their markers away; returns what they were. Their files go with
    // remove() or at the next start. What applications wrote and no run took
    // yet goes to their whenApplied handlers first.
    static QList<Left> dropLive();

    struct Live;

private:
    std::shared_ptr<Live> m_live;
};
