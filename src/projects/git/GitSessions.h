#pragma once

#include "platform/ChildProcess.h"
#include "projects/git/GitRunner.h"

#include <QStringList>
#include <memory>

// The confinements of the app's git kept open after a view's commands for the
// next view that would start the same one: the same bubblewrap arguments and
// environment, and every file and folder bound into it still the one it
// showed (files by their identity and times, folders by their identity, so a
// thing replaced since is never shown stale). One unused for kIdleMs ends (a
// user coming back to a view a minute or two later finds it), none is kept
// past kMostAgeMs after its start, and every kCheckMs the kept ones are looked
// at again: one whose runner ended or whose binds changed (its folder removed,
// moved or unmounted, a file it shows replaced) ends then, so it holds none of
// them for long. All end with the application object.
namespace gitsessions {

inline constexpr qint64 kIdleMs = 180000;
inline constexpr qint64 kMostAgeMs = 600000;
inline constexpr int kCheckMs = 5000;

// What a confinement binds, as it stands now, and when that was taken.
struct Bound;
using BoundState = std::shared_ptr<const Bound>;
BoundState boundNow(const QStringList& arguments);

// A kept session started with arguments and environment whose binds are as they were, or null; bound is then
// what they were at its start.
std::unique_ptr<gitrunner::Session> take(const QStringList& arguments, const ChildEnvironment& environment,
                                         BoundState& bound);

// Keeps an open session started with arguments and environment, its binds as bound stood before the start.
void keep(QStringList arguments, ChildEnvironment environment, BoundState bound,
          std::unique_ptr<gitrunner::Session> session);

// How many are kept now.
qsizetype kept();

// Every kept session ended.
void clear();

}  // namespace gitsessions
