#pragma once

#include "base/CancellationToken.h"
#include "confined/ConfinedTree.h"
#include "confined/LayerApply.h"
#include "platform/CommandSandbox.h"
#include "projects/process/ConfinementProbe.h"
#include "projects/process/ProjectResult.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The runner of the commands the scoped mode starts without a card: the same
// child as ProjectProcess::run, inside commandsandbox::scopedArguments. Only
// the system's folders and the toolchains on PATH (read-only), the working
// folders (each through an overlay whose writes go to a layer of the app's)
// and a private /tmp exist; no network, a minimal environment. Inside the
// working folders the names of base/SensitivePath are empty and read-only.
// When the run ends its layer is applied to the folders (confined/LayerApply)
// and dropped. Time-out and output limits are the runner's.
namespace confinedcommand {

// Looks through the toolchains on PATH for their credentials once, on a
// thread, so that the first card-less run finds what a look reads of them
// kept (a large pyenv takes seconds the first time); warming() tells
// whether it, or a scan of warmFolders, is still going (a quit need not wait for it).
void warmToolchains();
bool warming();

// Takes the scan of the folders a card-less run that may write in writable
// would get ahead, on a thread (KeptTree::warm), when such a run can go
// without a card there; the run's prepare then finds it kept, or waits for it.
QCoro::Task<> warmFolders(QStringList writable);

// The working folders of a run (canonical) with the sensitive entries found
// in them, and what the run is shown of the toolchains on PATH, looked at
// beside the folders' scan.
struct Confinement {
    QStringList folders;
    ConfinedTree tree;
    commandsandbox::Toolchains toolchains;
    // Who the run is for (conversation and run), kept beside its layer until it is applied.
    QString owner;
};

// Entries looked at in the working folders before they are judged too many to vouch for.
inline constexpr qsizetype kEntryLimit = 500000;

// The confinement of a run that may write in writable (the folders that
// exist), or nullopt when the run cannot go without a card: bubblewrap is not
// available, a folder is the home folder, holds it, holds the app's state or
// lies in a sensitive folder, is or holds a place landingrule::forbiddenPlace
// names, is no longer the folder bound at its path or reaches another bound
// project through a link (files/BoundFolders), the folders cannot be vouched
// for (ConfinedTree::scan, kept between runs by confined/KeptTree), or the layers have no place.
QCoro::Task<std::optional<Confinement>> prepare(QStringList writable, CancellationToken cancellation = CancellationToken::none());

// How a run sees the repositories in its folders: hidden as every sensitive
// name, or read-only, for the app's own git reads (status, diff, log).
enum class Repository { hidden, readOnly };

// A file or folder the layer's apply made, replaced or removed: its path and a file's texts, when readable UTF-8.
struct AppliedFile {
    QString path;
    LayerOutcome::Written::Change change = LayerOutcome::Written::Change::added;
    std::optional<QString> before;
    std::optional<QString> after;
    bool folder = false;
    // The name is not UTF-8: path shows it escaped (layerapply::displayPath) and opens no file.
    bool nameNotUtf8 = false;
    bool operator==(const AppliedFile&) const = default;
};
// The applied files of outcomes (one per folder of folders).
QList<AppliedFile> appliedFiles(const QList<LayerOutcome>& outcomes, const QStringList& folders);
// Gets what a run's layer wrote, on the main thread, once: right after the
// apply, or at a quit that comes before the run goes on.
using AppliedCallback = std::function<void(const QList<AppliedFile>&)>;

// Runs executable with arguments in directory, confined. The environment is
// commandsandbox::environment with git's safe configuration. When the output
// shows a write or a connection that the confinement refused, refusalNote()
// follows it on a line of its own; when the layer held changes, layerNote()
// says how many were applied and which not (also in the result's applyNote, with the folder of the
// run's versions in keptVersions, for the user's screen); onApplied, when given, gets the files it wrote. Throws as ProjectProcess::run,
// after applying the layer; when the layer held changes, a time-out as ConfinedRunFailure (its text
// carrying the note, and the note apart for the user's screen) and a stop as ConfinedRunStopped.
QCoro::Task<ProjectResult> run(Confinement confinement, QString executable, QStringList arguments, QString directory,
                               double timeoutSeconds, bool captureTerminalTail, Repository repository = Repository::hidden,
                               CancellationToken cancellation = CancellationToken::none(), AppliedCallback onApplied = {});

// Whether output shows a write or a connection refused by the confinement.
bool showsRefusal(const QString& output);
QString refusalNote();
// The note on the layers of folders (one outcome each): how many changes were applied, which were
// kept for the user and which dropped; empty when the run changed nothing.
QString layerNote(const QList<LayerOutcome>& outcomes, const QStringList& folders);
// The folder the run's versions were kept in (the first folder's), empty when none was.
QString keptFolder(const QList<LayerOutcome>& outcomes);
// The note on a command not found (status 127) or PATH entries left out, with why; empty when neither.
QString toolchainNote(int status, const QList<std::pair<QString, QString>>& leftOut);
QString unconfinedText();

}  // namespace confinedcommand
