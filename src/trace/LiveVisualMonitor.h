#pragma once

#include "trace/OperationVisualSnapshot.h"

#include <QUuid>

// The visual snapshot the floating live monitor shows for a running turn.
struct LiveVisualMonitor {
    QUuid conversation;
    QUuid runID;
    OperationVisualSnapshot snapshot;

    bool operator==(const LiveVisualMonitor&) const = default;
};
