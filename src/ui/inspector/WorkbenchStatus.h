#pragma once

#include "studio/StudioVerification.h"

#include <QString>
#include <optional>

// What the workbench's status strip says: where the verification of the
// shown work stands, and how many shown files a snapshot still protects.
struct WorkbenchStatus {
    struct Inputs {
        bool running = false;  // a test of the workbench's scope runs
        bool needsRetest = false;
        std::optional<StudioVerification> latestTest;
        qsizetype snapshots = 0;  // shown files that can still be rolled back
        qsizetype files = 0;      // shown files
    };

    QString text;
    QString icon;
    // The latest test's tone; none for the muted colour.
    std::optional<StudioVerification::Tone> tone;
    bool starting = false;
    // "快照保护已开启", "N 个快照可用", or none.
    std::optional<QString> snapshotText;

    bool operator==(const WorkbenchStatus&) const = default;

    static WorkbenchStatus of(const Inputs& inputs);
    // A test record still running: neither exit code nor state.
    static bool live(const ChatOperation& operation) { return !operation.exitCode && !operation.state; }
};
