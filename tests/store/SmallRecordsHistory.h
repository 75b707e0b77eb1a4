/*
 * Builds a synthetic history in memory for tests that need many records. One seeded generator
 * drives each choice of text length, model, status and operation kind. Chats are filled message by
 * message, and each reply gets a run that is linked to it by id. Runs and conversations are
 * prepended as they are finished, so the latest made come first.
 */
#pragma once

#include "store/History.h"
#include "store/RunStatus.h"

#include <QUuid>

#include <random>

namespace storetest {

// A history whose weight is in the count of its records, not their texts:
// `conversations` chats of `messages` short messages, every reply with a run
// of 1 to 5 operations (commands with a few lines of output, reads, searches,
// small file writes and edits), a few model ids, statuses and tool labels
// repeated throughout. Deterministic. textScale lengthens every reply and
// command output by that factor, for the size of a heavy user's history.
inline History smallRecordsHistory(int conversations = 400, int messages = 50, double textScale = 1)
{
    // The fixed seed repeats the same choices, but ids come from QUuid::createUuid and differ
    // between calls. To compare two copies, encode one history and decode its bytes rather than
    // building it twice.
    std::mt19937 random(68);
    // Both ends are included, and from must not exceed to. All picks draw from one sequence, so
    // adding or moving a pick changes everything chosen after it.
    auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    const QString sentences[] = {
        QStringLiteral("我先看了一下目录结构。"),
        QStringLiteral("The tests pass now. "),
        QStringLiteral("这里的错误来自空列表。"),
        QStringLiteral("I renamed the helper and kept its callers. "),
        QStringLiteral("改动只涉及一个文件。"),
        QStringLiteral("Next, the config needs a default. "),
    };
    const QString models[] = {QStringLiteral("model-x"), QStringLiteral("model-y-mini"), QStringLiteral("model-z")};
    // Completed is listed three times to weight the draw: about three runs in five complete, one
    // fails and one is stopped.
    const QString statuses[] = {runstatus::completed, runstatus::completed, runstatus::completed,
                                runstatus::failed, runstatus::stopped};
    // The number of sentences is drawn once, at the start of the loop. The upper bound 5 is the
    // last index of sentences and must follow its size.
    auto shortText = [&](int from, int to) {
        QString text;
        for (int i = pick(from, to); i > 0; --i)
            text += sentences[pick(0, 5)];
        return text;
    };
    // The salt varies the text without drawing from random: salt 9 makes the first line read
    // item(9) * 2, since 9 % 7 is 2.
    auto codeText = [&](int lines, int salt) {
        QString text;
        for (int i = 0; i < lines; ++i)
            text += QStringLiteral("    total += item(%1) * %2;  // 第%3行\n").arg(i + salt).arg(salt % 7).arg(i);
        return text;
    };

    History history;
    // Present but empty, because a history without projects makes a workspace's load run the
    // project migration.
    history.projects = QList<LocalProject>{};
    double time = 780000000;
    for (int c = 0; c < conversations; ++c) {
        Conversation conversation;
        conversation.id = QUuid::createUuid();
        conversation.title = QStringLiteral("小任务 %1").arg(c);
        // Chat 0 is both pinned and archived; after it, 19, 38 and so on are pinned, and 29, 58
        // and so on are archived.
        conversation.pinned = c % 19 == 0;
        conversation.archived = c % 29 == 0;
        for (int m = 0; m < messages; ++m) {
            Message message;
            message.id = QUuid::createUuid();
            message.fromUser = m % 2 == 0;
            // Advances the shared clock by 1.5 for each message, across chats too, so no two
            // messages have the same time.
            message.createdAt = Timestamp{time += 1.5};
            if (message.fromUser) {
                message.text = QStringLiteral("看看 app/part%1.js 为什么报错").arg(m);
                conversation.messages.append(message);
                continue;
            }
            // With textScale 1 this is 6 to 30 sentences, with 2 it is 12 to 60.
            message.text = shortText(int(6 * textScale), int(30 * textScale));
            message.model = models[pick(0, 2)];
            ::Run run = ::Run::make(conversation.id, conversation.title, statuses[pick(0, 4)]);
            run.created = Timestamp{time};
            message.runID = run.id;
            QList<ChatOperation> operations;
            const int count = pick(1, 5);
            for (int o = 0; o < count; ++o) {
                ChatOperation operation;
                operation.id = QUuid::createUuid();
                operation.started = Timestamp{time + o};
                operation.state = ChatOperation::State::applied;
                // The same m + o names the same file, so operation 2 of message 1 and operation 0
                // of message 3 in chat 3 both touch part3_3.js.
                const QString path = QStringLiteral("/home/user/work/app/part%1_%2.js").arg(c).arg(m + o);
                // 3 and 4 both reach default, so writes and edits make up about two operations in
                // five.
                switch (pick(0, 4)) {
                case 0:
                    operation.title = QStringLiteral("运行命令");
                    operation.icon = QStringLiteral("terminal");
                    operation.detail = QStringLiteral("npm test -- part%1").arg(m);
                    operation.isShell = true;
                    // The item number is drawn before the text is repeated, so every repetition
                    // shows the same one. The count is cut to a whole number: a pick of 2 with
                    // textScale 0.4 gives 0 repetitions and an empty preview.
                    operation.outputPreview = QStringLiteral("PASS app/part%1.test.js\n  ✓ handles item %2 (3 ms)\n").arg(m).arg(pick(1, 30)).repeated(qsizetype(pick(2, 12) * textScale));
                    // About one command in six exits with 1, whatever status the run itself was
                    // given.
                    operation.exitCode = pick(0, 5) == 0 ? 1 : 0;
                    operation.terminalDuration = 0.25 * pick(1, 12);
                    break;
                case 1:
                    operation.title = QStringLiteral("读取文件");
                    operation.icon = QStringLiteral("doc.text.magnifyingglass");
                    operation.detail = path;
                    operation.actionTitle = QStringLiteral("读取");
                    operation.targetSummary = path.section(u'/', -1);
                    operation.sourceReadPaths = QStringList{path};
                    break;
                case 2:
                    operation.title = QStringLiteral("搜索代码");
                    operation.icon = QStringLiteral("magnifyingglass");
                    operation.detail = QStringLiteral("handleItem%1").arg(pick(0, 40));
                    operation.actionTitle = QStringLiteral("搜索");
                    operation.outputPreview = QStringLiteral("app/part%1.js:12\napp/part%2.js:40\n").arg(c).arg(m);
                    break;
                default: {
                    const bool created = pick(0, 1) == 0;
                    const int lines = pick(10, 50);
                    OperationCodePreview preview;
                    preview.kind = created ? OperationCodePreview::Kind::write : OperationCodePreview::Kind::edit;
                    preview.fileName = path.section(u'/', -1);
                    preview.filePath = path;
                    preview.content = codeText(lines, o + m);
                    if (!created) {
                        preview.oldText = codeText(4, o);
                        preview.newText = codeText(6, o + 1);
                    }
                    // These counts match the texts above: a new file adds all its 10 to 50 lines,
                    // an edit swaps 4 old lines for 6 new ones.
                    preview.addedLines = created ? lines : 6;
                    preview.removedLines = created ? 0 : 4;
                    preview.createdNewFile = created;
                    operation.title = created ? QStringLiteral("新建文件") : QStringLiteral("编辑文件");
                    operation.icon = QStringLiteral("square.and.pencil");
                    operation.detail = path;
                    operation.actionTitle = QStringLiteral("写入");
                    operation.targetSummary = preview.fileName;
                    operation.codePreview = preview;
                    break;
                }
                }
                operations.append(operation);
            }
            run.steps = {QStringLiteral("查看代码"), QStringLiteral("修改"), QStringLiteral("运行测试")};
            run.operations = operations;
            run.thought = shortText(2, 8);
            // Operations start one apart from time on, so a run of 5 starts its last at time + 4
            // and finishes at time + 5.
            run.finishedAt = Timestamp{time + count};
            history.runs.prepend(run);
            conversation.messages.append(message);
        }
        history.conversations.prepend(conversation);
    }
    // Needs at least two conversations. As the list is newest first, this is the last but one
    // made: chat 398 of 400.
    history.selected = history.conversations.at(1).id;
    return history;
}

}  // namespace storetest
