/*
 * Builds a workspace history in memory for benches, sized either by a number of chats or, through
 * variedChats, by megabytes. Each chat alternates user turns and replies; a reply with a run puts
 * its operations in a separate run record, which the message names by runID. One clock runs
 * through all the chats, and both chats and runs are prepended, so the lists go from newest to
 * oldest while the messages inside a chat stay in time order. Queued turns and the selection are
 * filled in last, once the chats exist.
 */
#pragma once

#include "GeneratedRecordTexts.h"
#include "store/History.h"

#include <QUuid>

#include <algorithm>

namespace benchhistory {

// Chats of variedRecordsHistory per 100 MB of workspace.json.
inline constexpr int kVariedChatsPer100MB = 853;

// A history of many small records of every kind a real one holds, Chinese
// and English: chats of 30 to 70 messages; user turns with and without
// attached documents and images, some with a pasted log; replies without a
// run (a few sentences, some with a code block) and with a run of one to six
// operations of mixed kinds (commands with their output, one in eight of
// them long, file reads with their text, files written with their code
// preview, edits with their line comparison, searches, folder listings);
// a queued turn in one chat in twenty. Deterministic.
inline History variedRecordsHistory(int conversations)
{
    // The choices below are drawn from this one object, so adding, removing or reordering a draw
    // can change everything generated after it. The ids come from createUuid instead and differ
    // from run to run.
    GeneratedRecordTexts texts(7717);
    auto pick = [&](int from, int to) { return texts.pick(from, to); };
    // The English sentences end in a space and the Chinese ones do not, so several can be strung
    // together without a separator.
    const QString sentences[] = {
        QStringLiteral("好的，我先看一下相关的代码。"),
        QStringLiteral("The failing case was an off-by-one in the loop bound. "),
        QStringLiteral("已改好，全部测试通过。"),
        QStringLiteral("I kept the public names and moved the helper into its own file. "),
        QStringLiteral("这个函数没有处理空输入，我加了一个判断。"),
        QStringLiteral("Next I would add a test for the empty list. "),
        QStringLiteral("配置文件里的端口默认值是 8080。"),
        QStringLiteral("See the diff below; only two lines changed. "),
    };
    const QString asks[] = {
        QStringLiteral("src/module%1 的测试挂了，帮我看看"),
        QStringLiteral("Can you explain what module%1 does?"),
        QStringLiteral("把 module%1 里的重复代码提出来"),
        QStringLiteral("Please add input validation to module%1."),
    };
    auto sentence = [&](int from, int to) { return texts.sentence(sentences, from, to); };
    // These are called without an object, which works only because both are static members. They
    // cannot draw from texts, so callers pick the sizes and pass a number to vary the content.
    const auto codeText = &GeneratedRecordTexts::codeText;
    const auto commandOutput = &GeneratedRecordTexts::commandOutput;
    // Fills what the operation kinds have in common; each case below adds its own fields. The
    // state is applied for all of them, even for a command that gets exit code 1.
    auto operation = [&](double at, QString title, QString icon, QString detail) {
        ChatOperation op;
        op.id = QUuid::createUuid();
        op.started = Timestamp{at};
        op.state = ChatOperation::State::applied;
        op.title = std::move(title);
        op.icon = std::move(icon);
        op.detail = std::move(detail);
        return op;
    };

    History history;
    history.projects = QList<LocalProject>{};
    QList<QueuedTurn> queued;
    // Never reset between chats, so a later chat has later times than the one before it.
    double time = 790000000;
    for (int c = 0; c < conversations; ++c) {
        Conversation conversation;
        conversation.id = QUuid::createUuid();
        conversation.title = c % 2 ? QStringLiteral("修一下第%1个问题").arg(c) : QStringLiteral("Refactor task %1").arg(c);
        // Chat 0 is both pinned and archived, as 0 divides by both numbers; the next such chat is
        // 1147, which is 31 times 37.
        conversation.pinned = c % 31 == 0;
        conversation.archived = c % 37 == 0;
        // Doubling keeps the count even, from 30 to 70, so each user turn has a reply and a chat
        // ends with one.
        const int count = 2 * pick(15, 35);
        for (int m = 0; m < count; ++m) {
            Message message;
            message.id = QUuid::createUuid();
            message.fromUser = m % 2 == 0;
            message.createdAt = Timestamp{time += 2.5};
            // The folder follows the message and the file name follows the chat: message 5 of chat
            // 7 works on src/module5/case7.ts.
            const QString folder = QStringLiteral("/home/user/code/app/src/module%1").arg(m);
            const QString file = QStringLiteral("%1/case%2.ts").arg(folder, QString::number(c));
            if (message.fromUser) {
                QString text = asks[pick(0, 3)].arg(m);
                // One user turn in twelve carries a pasted log. The draws for documents and images
                // further down are separate, so one turn can have all three.
                if (pick(0, 11) == 0)
                    text += QStringLiteral("\n```\n") + commandOutput(pick(6, 20), m) + QStringLiteral("```");
                message.text = text;
                if (pick(0, 5) == 0) {
                    QStringList documents;
                    for (int d = pick(1, 3); d > 0; --d)
                        documents << QStringLiteral("%1/notes%2.md").arg(folder).arg(d);
                    message.extras().attachedDocuments = documents;
                }
                if (pick(0, 9) == 0) {
                    QList<ChatImageReference> images;
                    for (int i = pick(1, 2); i > 0; --i)
                        images.append({QUuid::createUuid(), QStringLiteral("截图 %1.png").arg(i), ChatImageReference::Format::png});
                    message.extras().images = images;
                }
                conversation.messages.append(message);
                continue;
            }
            message.model = texts.model();
            // Four replies in ten are text only and leave here, without a run; the other six go on
            // to build one.
            if (pick(0, 9) < 4) {
                QString text = sentence(1, 8);
                if (pick(0, 3) == 0)
                    text += QStringLiteral("\n\n```ts\n") + codeText(pick(4, 16), m) + QStringLiteral("```\n");
                message.text = text;
                conversation.messages.append(message);
                continue;
            }
            message.text = sentence(1, 4);
            ::Run run = ::Run::make(conversation.id, conversation.title, texts.status());
            run.created = Timestamp{time};
            message.runID = run.id;
            QList<ChatOperation> operations;
            QStringList steps;
            // Operations start 0.7 apart, and after the loop at stands 0.7 past the last start,
            // which becomes the finish time. Three operations start at 0.2, 0.9 and 1.6 after the
            // message and the run ends at 2.3.
            double at = time + 0.2;
            for (int o = pick(1, 6); o > 0; --o, at += 0.7) {
                // Six equally likely draws for five kinds: 2 and 3 share a case, so a third of the
                // operations write or edit a file.
                switch (pick(0, 5)) {
                case 0: {
                    ChatOperation op = operation(at, QStringLiteral("运行命令"), QStringLiteral("terminal"),
                                                 QStringLiteral("npx vitest run src/module%1").arg(m));
                    op.actionTitle = QStringLiteral("运行");
                    op.targetSummary = QStringLiteral("npx vitest");
                    op.isShell = true;
                    // One command in eight asks for an output size of 200 to 600, the others for 5
                    // to 30, so a few records are far larger than the rest.
                    op.outputPreview = CompactText(commandOutput(pick(0, 7) == 0 ? pick(200, 600) : pick(5, 30), c + m));
                    op.exitCode = pick(0, 6) == 0 ? 1 : 0;
                    op.terminalDuration = 0.1 * pick(3, 90);
                    operations.append(op);
                    steps << QStringLiteral("运行测试");
                    break;
                }
                case 1: {
                    ChatOperation op = operation(at, QStringLiteral("读取文件"), QStringLiteral("doc.text.magnifyingglass"), file);
                    op.actionTitle = QStringLiteral("读取");
                    op.targetSummary = file.section(u'/', -1);
                    op.sourceReadPaths = QStringList{file};
                    op.outputPreview = CompactText(codeText(pick(8, 40), m));
                    operations.append(op);
                    steps << QStringLiteral("Read the code");
                    break;
                }
                case 2:
                case 3: {
                    // One in three of these creates a file. An edit also carries old and new text
                    // for its comparison, which a new file leaves unset.
                    const bool created = pick(0, 2) == 0;
                    ChatOperation op = operation(at, created ? QStringLiteral("新建文件") : QStringLiteral("编辑文件"),
                                                 QStringLiteral("square.and.pencil"), file);
                    OperationCodePreview preview;
                    preview.kind = created ? OperationCodePreview::Kind::write : OperationCodePreview::Kind::edit;
                    preview.fileName = file.section(u'/', -1);
                    preview.filePath = file;
                    const int lines = pick(12, 60);
                    preview.content = CompactText(codeText(lines, m + c));
                    if (!created) {
                        preview.oldText = CompactText(codeText(pick(2, 8), m));
                        preview.newText = CompactText(codeText(pick(2, 9), m + 1));
                    }
                    // A new file counts its whole content as added. Edits get the fixed counts 4
                    // and 3, whatever sizes were drawn for their old and new text.
                    preview.addedLines = created ? lines : 4;
                    preview.removedLines = created ? 0 : 3;
                    preview.createdNewFile = created;
                    op.actionTitle = QStringLiteral("写入");
                    op.targetSummary = preview.fileName;
                    op.codePreview = preview;
                    operations.append(op);
                    steps << QStringLiteral("修改");
                    break;
                }
                case 4: {
                    ChatOperation op = operation(at, QStringLiteral("搜索项目"), QStringLiteral("magnifyingglass"),
                                                 QStringLiteral("items.value in src/module%1").arg(m));
                    op.actionTitle = QStringLiteral("搜索");
                    // The same hit line repeated one to eight times, so only the length of the
                    // result varies.
                    op.outputPreview = CompactText(QStringLiteral("%1:12:  const v = items[0].value;\n").arg(file).repeated(pick(1, 8)));
                    operations.append(op);
                    steps << QStringLiteral("Search");
                    break;
                }
                default: {
                    ChatOperation op = operation(at, QStringLiteral("列出目录"), QStringLiteral("folder"), folder);
                    op.actionTitle = QStringLiteral("列出");
                    op.targetSummary = folder.section(u'/', -1);
                    op.outputPreview = CompactText(QStringLiteral("case%1.ts\nindex.ts\nREADME.md\n").arg(c));
                    operations.append(op);
                    steps << QStringLiteral("列出文件");
                    break;
                }
                }
            }
            run.steps = steps;
            run.operations = operations;
            run.thought = sentence(1, 3);
            run.finishedAt = Timestamp{at};
            run.traceUpdatedAt = Timestamp{at};
            // The run is complete by now: it goes in after its steps, operations and times are
            // set, as changes to the local run after this line would not reach the list.
            history.runs.prepend(run);
            conversation.messages.append(message);
        }
        // Chats 7, 27, 47 and so on get a queued turn, so a history of fewer than eight chats has
        // none.
        if (c % 20 == 7) {
            QueuedTurn turn;
            turn.conversation = conversation.id;
            turn.message = Message::make(true, QStringLiteral("等这个跑完，再把 README 更新一下"));
            turn.title = conversation.title;
            queued.append(turn);
        }
        history.conversations.prepend(conversation);
    }
    if (!queued.isEmpty())
        history.queuedTurns = queued;
    // Selects the second chat in the list, which is the second newest. With a single chat the
    // index drops to 0, and with none the selection is left alone.
    if (!history.conversations.isEmpty())
        history.selected = history.conversations.at(std::min<qsizetype>(1, history.conversations.size() - 1)).id;
    return history;
}

// The chats that make a file of about megabytes MB.
inline int variedChats(int megabytes)
{
    // Multiplies before dividing to keep the fraction: 10 MB gives 8530 / 100, so 85 chats, and 1
    // MB gives 8. The lower bound makes 0 MB still yield one chat.
    return std::max(1, megabytes * kVariedChatsPer100MB / 100);
}

}  // namespace benchhistory
