#pragma once

#include "confined/ApplyProgress.h"
#include "confined/ConfinedTree.h"
#include "files/LandingRule.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// What applying a confined run's layer to its working folder did.
struct LayerOutcome {
    struct Refusal {
        QByteArray path;  // relative to the working folder, as bytes
        QString reason;
        QString keptAt;  // where the run's version is kept, when it is
        bool operator==(const Refusal&) const = default;
    };
    // A file, link or folder the apply made, replaced or removed, with a file's texts when readable text.
    struct Written {
        enum class Change { added, changed, removed };
        QByteArray path;  // relative to the working folder, as bytes
        Change change = Change::added;
        std::optional<QByteArray> before;  // the replaced or removed file's bytes
        std::optional<QByteArray> after;   // the file's bytes as applied
        bool folder = false;
        bool operator==(const Written&) const = default;
    };
    qsizetype applied = 0;  // entries made, replaced or removed
    QList<Written> written;
    QList<Refusal> refused;
    QString keptRoot;  // the folder the run's versions are kept in, when any is
    QString keptStopped;  // why not all the run's versions could be kept (the disk is full), when so
    bool switched = false;  // a branch switch meanwhile: nothing applied, the run's versions kept
    bool stopped = false;  // a quit stopped the application partway
};

// Puts what a confined run wrote into the upper folder of its overlay into
// the working folder, with the user's rights and after the run: every folder
// opened relative to its parent without following a link, names as bytes,
// whiteouts and opaque folders honoured, files renamed into place where the
// file system allows it (else copied, holes kept), without the overlay's
// attributes, modes kept but set-user-ID and set-group-ID, and no folder
// opened to everyone's writes it did not allow. Left out, and named:
// sensitive names at any depth, the removal of a sensitive entry or of a
// folder holding one, what the landing rule refuses (confined/LayerLanding: a
// link leading outside or replacing a file or folder, a folder laid out as a
// repository, what lies where guards say git runs or reads configuration:
// projects/git/RepositoryGuards, read for the folder just before), a new tree deeper or longer than a layer puts (before any of it
// is made), anything whose folder
// is not the one the run started with, and whatever could not be written.
// An entry the user changed, removed or made meanwhile (confined/LayerMerge)
// stays as the user has it, the run's version kept in kept
// (confined/KeptVersions); after a branch switch meanwhile nothing is applied
// and all is kept there. With progress each change applied is journalled,
// and a stop asked for ends it between two.
namespace layerapply {

// toolchains: the folders shown read-only to the run (a link to a file there lands).
LayerOutcome apply(const QString& folder, const QString& upper, const ConfinedTree& before, const QString& kept = {},
                   ApplyProgress* progress = nullptr, const QList<landingrule::Guard>& guards = {},
                   const QStringList& toolchains = {});

// The reasons, as the result names them.
QString sensitiveReason();
QString sensitiveRemovedReason();
QString repositoryReason();
QString movedReason();

// A relative path for the user: bytes that are no UTF-8 written as \xNN, control
// characters and separators escaped (text::escapedLayoutControls).
QString displayPath(const QByteArray& path);

}  // namespace layerapply
