/*
 * Derives the strip's text, symbol, tone and snapshot note from one set of inputs, keeping nothing
 * between calls.
 */
#include "ui/inspector/WorkbenchStatus.h"

WorkbenchStatus WorkbenchStatus::of(const Inputs& inputs)
{
    WorkbenchStatus status;
    const std::optional<StudioVerification>& latest = inputs.latestTest;
    // A run whose latest record is absent or already ended has no live record of its own yet.
    // Starting outranks a due retest in the text, and both share the clock and the muted tone.
    status.starting = inputs.running && (!latest || !live(latest->operation));
    if (status.starting)
        status.text = QStringLiteral("正在启动测试…");
    else if (inputs.needsRetest)
        status.text = QStringLiteral("修改后待重新验证");
    else if (!latest)
        status.text = QStringLiteral("尚未运行测试");
    else
        status.text = latest->summary();

    if (inputs.needsRetest || status.starting)
        status.icon = QStringLiteral("clock");
    else if (!latest)
        status.icon = QStringLiteral("circle.dashed");
    else
        status.icon = latest->icon();

    if (!inputs.needsRetest && !status.starting && latest)
        status.tone = latest->color();

    // With 3 files, 3 snapshots give the full-protection text, 2 give "2 个快照可用", and 0 leaves the
    // note unset.
    if (inputs.snapshots >= 1)
        status.snapshotText = inputs.snapshots == inputs.files
                                  ? QStringLiteral("快照保护已开启")
                                  : QStringLiteral("%1 个快照可用").arg(inputs.snapshots);
    return status;
}
