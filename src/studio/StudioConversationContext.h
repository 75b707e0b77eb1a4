#pragma once

#include "studio/StudioContext.h"

#include <QUuid>
#include <functional>
#include <optional>

class ProjectTerminals;
class Workspace;

// What the selected conversation's context chips can draw on, read from the
// workspace on the main thread.
namespace studiocontext {

// Services of the verification records and the manual test runs, wired by the
// app; an empty one leaves its part of the snapshot absent.
struct Services {
    // Whether an operation is a command whose outcome counts as a verification.
    std::function<bool(const ChatOperation&)> isCommand;
    // The status line of an operation's verification.
    std::function<QString(const ChatOperation&)> summary;
    // The latest finished manual test record of (folder, conversation) whose
    // run is absent or among runs.
    std::function<std::optional<ChatOperation>(const QString& folder, const QUuid& conversation,
                                               const QList<QUuid>& runs)>
        latestTest;
    // The test runs' own terminals, looked up before the chat terminals.
    ProjectTerminals* testTerminals = nullptr;
};
Services& services();

// Whether the composer offers context: a bound folder, or a run of the
// conversation with an applied change, an output preview or an exit code.
bool hasContext(const Workspace& workspace);

// The selected conversation's bound project folder: the first of its folders.
std::optional<QUrl> boundFolder(const Workspace& workspace);

// The snapshot for the picker (includeTerminal false: the terminal as the
// marker "终端") or for a submission.
StudioContext snapshot(Workspace& workspace, bool includeTerminal);

}  // namespace studiocontext
