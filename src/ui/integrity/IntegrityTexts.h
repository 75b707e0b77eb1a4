#pragma once

#include "integrity/ExecutionIntegrityBenchmark.h"
#include "integrity/ExecutionIntegrityReceipt.h"
#include "provider/ModelChoice.h"

#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>
#include <optional>

// The texts, symbols and colours the shield views show for receipts and check-ups.
namespace integritytexts {

using Receipt = ExecutionIntegrityReceipt;
using Status = Receipt::Status;

QString statusLabel(Status status);
// The bundled symbol of a status.
QString statusSymbol(Status status);
// Whether a palette draws in the dark appearance (its window colour is dark).
bool isDark(const QPalette& palette);
QColor pick(unsigned dark, unsigned light, const QPalette& palette);
QColor statusColor(Status status, const QPalette& palette);

// "第 n 次 · <effort> · <status>" for the request at zero-based position.
QString pickerItem(qsizetype position, const Receipt::Request& request);
// The position the panel shows: selected when it is inside the list, else the
// last request equal to the representative one, else the first.
qsizetype shownPosition(const Receipt& receipt, std::optional<qsizetype> selected);

// The six evidence rows of a request, as (title, value) in order.
QList<std::pair<QString, QString>> evidenceRows(const Receipt::Request& request);

// The target the panel may check for a request: the connection it used, still
// offering its model and still reached at the same host; none otherwise.
std::optional<ModelChoice> checkTarget(const Receipt::Request& request, const QList<APIConnection>& connections);

// The model a check-up button opens on: the current choice's model when it is
// on this connection and enabled there, else the first enabled model.
QString initialModel(const APIConnection& connection, const std::optional<ModelChoice>& current);

// "不足 1 ms", "%.0f ms" or "%.2f 秒".
QString duration(double seconds);

// The overall line of a report: its title and symbol.
QString reportTitle(const ExecutionIntegrityBenchmark::Report& report);
// Whether the report's tool probe ran on an official engine.
bool toolProbeOnEngine(const ExecutionIntegrityBenchmark::Report& report);
// Whether the engine note under the status line is shown.
bool showsEngineNote(const ExecutionIntegrityBenchmark::Report& report);
// "代码逻辑探针通过", "原生工具协议未通过" … for the probe at index 0 or 1.
QString probeRow(const ExecutionIntegrityBenchmark::Report& report, int index);
// "第 n 次回执 · <model or 未回传>[ · 参数回退]" for the probe at index 0 or 1.
QString receiptLine(const ExecutionIntegrityBenchmark::Report& report, int index);

}  // namespace integritytexts
