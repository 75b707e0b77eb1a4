#pragma once

#include "store/History.h"
#include "store/LiveRunsBeat.h"

// Runs that were live when the app last quit become "已中断"; a run whose
// request is still the conversation's last user message gets a reply with the
// interruption note. True when anything changed.
namespace interruptedruns {

inline const QString note = QStringLiteral("上次任务在应用关闭时中断，可展开查看已收到的过程记录。");
// For a run that recorded nothing to expand: no step, operation, thought or progress note.
inline const QString bareNote = QStringLiteral("上次任务在应用关闭时中断。");

// Whether the run kept a record its reply's trace can show.
bool hasRecord(const Run& run);
// The note of a reply cut by the app's end: it offers the record only when there is one.
QString noteFor(const Run* run);

// An interrupted run ends when its trace was last saved, or when the beat
// of the process that ran it last saw it going, whichever is later.
bool mark(History& history, Timestamp now, const std::optional<LiveRunsBeat::Seen>& seen = std::nullopt);

}  // namespace interruptedruns
