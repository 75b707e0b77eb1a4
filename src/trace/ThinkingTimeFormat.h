#pragma once

#include <QString>

// Elapsed thinking time, as the reply views write it.
namespace ThinkingTimeFormat {

// "5 秒", "2 分 5 秒", "2 分钟", "1 小时 2 分"; at least one second.
QString elapsedText(qint64 seconds);
// "59s", "1:15".
QString liveClock(qint64 seconds);

}  // namespace ThinkingTimeFormat
