#pragma once

#include "store/Message.h"
#include "store/OutputFile.h"
#include "store/Run.h"
#include "trace/GatewayFailureReport.h"
#include "trace/TaskRun.h"
#include "trace/TurnMessage.h"

#include <QList>

// The views of the history records that the turn heuristics, the resume
// logic and the gateway reports read.
namespace runrecords {

TaskRun taskRun(const Run& run);
QList<TaskRun> taskRuns(const QList<Run>& runs);
// The same of one conversation's runs alone, for readers that look at no other.
QList<TaskRun> taskRuns(const QList<Run>& runs, const QUuid& conversation);
// The sticker a reply left the user editing is not carried yet (the skins own it).
TurnMessage turnMessage(const Message& message);
QList<TurnMessage> turnMessages(const QList<Message>& messages);
DeliveredFile deliveredFile(const OutputFile& file);
QList<DeliveredFile> deliveredFiles(const QList<OutputFile>& files);

}  // namespace runrecords
