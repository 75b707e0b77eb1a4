/*
 * Builds a whole History in memory from nested loops, chats outside and messages inside, with one
 * GeneratedRecordTexts shared by every chat. Odd messages are replies, and each gets a Run holding
 * the operations built beside it, tied to its message by runID. One clock runs through all chats,
 * so times never go back. Messages are appended oldest first, while runs and chats are prepended,
 * newest first.
 */
#pragma once

#include "GeneratedRecordTexts.h"
#include "store/History.h"

#include <QUuid>

namespace benchhistory {

// A history of many small records: `conversations` chats of 50 short
// messages, every reply with a run of exactly three operations (a command
// with its output, a file read, a file written or edited), so 400 chats hold
// 10,000 runs and 30,000 operations in about 66 MB of workspace.json. The
// weight is in the count of records and their fields, not in long texts:
// replies are a sentence or a few. Deterministic.
inline History manyRecordsHistory(int conversations)
{
    // Every draw comes from this one object in loop order, so adding, removing or moving a draw
    // shifts the texts and sizes that follow it. The ids come from createUuid instead and differ
    // on each call.
    GeneratedRecordTexts texts(4021);
    auto pick = [&](int from, int to) { return texts.pick(from, to); };
    const QString sentences[] = {
        QStringLiteral("好的，我看一下。"),
        QStringLiteral("Done: the failing test was an off-by-one. "),
        QStringLiteral("已改好，测试通过。"),
        QStringLiteral("The config now has a default port. "),
        QStringLiteral("这个函数没有处理空输入。"),
        QStringLiteral("I kept the public names. "),
    };
    // A static member, called without an object, so it takes no draw from texts; its varying
    // lengths come from pick.
    const auto codeText = &GeneratedRecordTexts::codeText;

    History history;
    history.projects = QList<LocalProject>{};
    double time = 790000000;
    for (int c = 0; c < conversations; ++c) {
        Conversation conversation;
        conversation.id = QUuid::createUuid();
        conversation.title = QStringLiteral("修一下第%1个问题").arg(c);
        // Chat 0 is both pinned and archived. With 400 chats, 13 are pinned (0, 31 ... 372) and 11
        // archived (0, 37 ... 370).
        conversation.pinned = c % 31 == 0;
        conversation.archived = c % 37 == 0;
        for (int m = 0; m < 50; ++m) {
            Message message;
            message.id = QUuid::createUuid();
            message.fromUser = m % 2 == 0;
            // Moves the shared clock as well as reading it: the first message is at 790000002.5,
            // and the run below uses the moved value.
            message.createdAt = Timestamp{time += 2.5};
            if (message.fromUser) {
                message.text = QStringLiteral("src/module%1 的测试挂了，帮我看看").arg(m);
                conversation.messages.append(message);
                continue;
            }
            message.text = texts.sentence(sentences, 1, 4);
            message.model = texts.model();
            ::Run run = ::Run::make(conversation.id, conversation.title, texts.status());
            run.created = Timestamp{time};
            message.runID = run.id;
            QList<ChatOperation> operations;
            const QString folder = QStringLiteral("/home/user/code/app/src/module%1").arg(m);
            // For c = 2 and m = 5 this ends in src/module5/case2.ts, and section(u'/', -1) below
            // cuts it to case2.ts.
            const QString file = QStringLiteral("%1/case%2.ts").arg(folder).arg(c);

            ChatOperation command;
            command.id = QUuid::createUuid();
            // The operations start 0.2, 0.9 and 1.6 after the reply and the run finishes at 2, all
            // before the next message at 2.5.
            command.started = Timestamp{time + 0.2};
            command.state = ChatOperation::State::applied;
            command.title = QStringLiteral("运行命令");
            command.icon = QStringLiteral("terminal");
            command.detail = QStringLiteral("npx vitest run src/module%1").arg(m);
            command.actionTitle = QStringLiteral("运行");
            command.targetSummary = QStringLiteral("npx vitest");
            command.isShell = true;
            command.outputPreview = CompactText(GeneratedRecordTexts::commandOutput(pick(22, 56), c + m));
            command.exitCode = pick(0, 6) == 0 ? 1 : 0;
            command.terminalDuration = 0.1 * pick(3, 90);
            operations.append(command);

            ChatOperation read;
            read.id = QUuid::createUuid();
            read.started = Timestamp{time + 0.9};
            read.state = ChatOperation::State::applied;
            read.title = QStringLiteral("读取文件");
            read.icon = QStringLiteral("doc.text.magnifyingglass");
            read.detail = file;
            read.actionTitle = QStringLiteral("读取");
            read.targetSummary = file.section(u'/', -1);
            read.sourceReadPaths = QStringList{file};
            read.outputPreview = CompactText(codeText(pick(8, 24), m));
            operations.append(read);

            ChatOperation write;
            write.id = QUuid::createUuid();
            write.started = Timestamp{time + 1.6};
            write.state = ChatOperation::State::applied;
            const bool created = pick(0, 2) == 0;
            OperationCodePreview preview;
            preview.kind = created ? OperationCodePreview::Kind::write : OperationCodePreview::Kind::edit;
            preview.fileName = file.section(u'/', -1);
            preview.filePath = file;
            // Drawn for edits too, so both branches use up the same number of draws.
            const int lines = pick(16, 64);
            preview.content = CompactText(codeText(lines, m + c));
            if (!created) {
                preview.oldText = CompactText(codeText(3, m));
                preview.newText = CompactText(codeText(4, m + 1));
            }
            // Must agree with the texts above: a new file adds all its lines, an edit swaps 3
            // lines for 4.
            preview.addedLines = created ? lines : 4;
            preview.removedLines = created ? 0 : 3;
            preview.createdNewFile = created;
            write.title = created ? QStringLiteral("新建文件") : QStringLiteral("编辑文件");
            write.icon = QStringLiteral("square.and.pencil");
            write.detail = file;
            write.actionTitle = QStringLiteral("写入");
            write.targetSummary = preview.fileName;
            write.codePreview = preview;
            operations.append(write);

            run.steps = {QStringLiteral("运行测试"), QStringLiteral("读取代码"), QStringLiteral("修改")};
            run.operations = operations;
            run.thought = texts.sentence(sentences, 1, 3);
            run.finishedAt = Timestamp{time + 2};
            run.traceUpdatedAt = Timestamp{time + 2};
            // The list takes a copy, so the run has to be complete by here.
            history.runs.prepend(run);
            conversation.messages.append(message);
        }
        history.conversations.prepend(conversation);
    }
    // Picks the second newest chat, or the only one: 400 chats give index 1, which is chat 398,
    // and one chat gives index 0. With none, selected is left as it was.
    if (!history.conversations.isEmpty())
        history.selected = history.conversations.at(std::min<qsizetype>(1, history.conversations.size() - 1)).id;
    return history;
}

}  // namespace benchhistory
