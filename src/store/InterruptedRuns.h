#pragma once

#include "store/History.h"

// Runs that were live when the app last quit become "已中断"; a run whose
// request is still the conversation's last user message gets a reply with the
// interruption note. True when anything changed.
namespace interruptedruns {

inline const QString note = QStringLiteral("上次任务在应用关闭时中断，可展开查看已收到的过程记录。");

bool mark(History& history, Timestamp now);

}  // namespace interruptedruns
