/*
 * Copies history records into the plain views that other code reads, leaving the records
 * untouched. The list functions call the single-record ones in turn, so their results keep the
 * input order. Several optional fields are flattened on the way: a missing list becomes an empty
 * one and a missing flag becomes false, so readers of those fields cannot tell "absent" from
 * "empty".
 */
#include "store/RunRecords.h"

#include "skins/ThemedSkin.h"

namespace runrecords {

TaskRun taskRun(const Run& run)
{
    TaskRun task;
    task.id = run.id;
    task.conversation = run.conversation;
    task.status = run.status;
    task.steps = run.steps;
    for (const ChatOperation& operation : run.operations.value_or(QList<ChatOperation>{}))
        task.operations.append(TaskRun::Operation::from(operation));
    // checkpoints(), failedGatewayStatus() and unfinishedFile() are calls on the record, unlike
    // the plain fields copied around them.
    task.checkpoints = run.checkpoints().value_or(QList<TaskCheckpoint>{});
    task.requestID = run.requestID;
    task.requestVersion = run.requestVersion;
    task.statusQuery = run.statusQuery.value_or(false);
    task.failedGatewayStatus = run.failedGatewayStatus();
    task.streamInterrupted = run.streamInterrupted.value_or(false);
    task.unfinishedFile = run.unfinishedFile();
    return task;
}

QList<TaskRun> taskRuns(const QList<Run>& runs)
{
    QList<TaskRun> tasks;
    tasks.reserve(runs.size());
    for (const Run& run : runs)
        tasks.append(taskRun(run));
    return tasks;
}

// Keeps the relative order of the matching runs; a conversation without runs gives an empty list.
// Nothing is reserved, as the number of matches is not known beforehand.
QList<TaskRun> taskRuns(const QList<Run>& runs, const QUuid& conversation)
{
    QList<TaskRun> tasks;
    for (const Run& run : runs) {
        if (run.conversation == conversation)
            tasks.append(taskRun(run));
    }
    return tasks;
}

TurnMessage turnMessage(const Message& message)
{
    TurnMessage turn;
    turn.id = message.id;
    turn.fromUser = message.fromUser;
    turn.text = message.text;
    turn.editableText = message.editableText();
    turn.requestText = message.requestText();
    // A message without an image list counts as 0 images.
    turn.imageCount = message.images() ? message.images()->size() : 0;
    turn.version = message.version();
    turn.interrupted = message.interrupted.value_or(false);
    turn.runID = message.runID;
    if (message.stickerFocus()) {
        // The character sticker is named by itself; every other one is "贴纸".
        const bool character = message.stickerFocus()->name == themedskin::stickerID;
        // Slots other than composer map to sidebar. The name is filled in for the character
        // sticker alone, so an empty name tells the reader to use the general word.
        turn.stickerFocus = TurnStickerFocus{message.stickerFocus()->slot == SkinSlot::composer
                                                 ? TurnStickerFocus::Slot::composer
                                                 : TurnStickerFocus::Slot::sidebar,
                                             character ? message.stickerFocus()->name : QString()};
    }
    // Only whether a role or group was created is carried over, not its ID.
    turn.createdRole = message.createdRoleID().has_value();
    turn.createdGroup = message.createdGroupID().has_value();
    return turn;
}

QList<TurnMessage> turnMessages(const QList<Message>& messages)
{
    QList<TurnMessage> turns;
    turns.reserve(messages.size());
    for (const Message& message : messages)
        turns.append(turnMessage(message));
    return turns;
}

DeliveredFile deliveredFile(const OutputFile& file)
{
    return DeliveredFile{file.conversation, file.runID, file.url.localPath()};
}

QList<DeliveredFile> deliveredFiles(const QList<OutputFile>& files)
{
    QList<DeliveredFile> delivered;
    delivered.reserve(files.size());
    for (const OutputFile& file : files)
        delivered.append(deliveredFile(file));
    return delivered;
}

}  // namespace runrecords
