/*
 * Builds a History in memory with nested loops over conversations, messages and operations, most
 * of its text sitting in the code previews of file writes. Each reply and its run are linked by
 * id, and a delivered file points back to its conversation, message and run. Sizes and kinds are
 * drawn from one seeded generator, so the order of the draws shapes the content, while the ids are
 * new on every call. Runs, conversations and files are prepended, which puts the newest first.
 */
#pragma once

#include "store/History.h"
#include "store/RunStatus.h"

#include <algorithm>
#include <QUuid>

#include <random>

namespace storetest {

// A history whose weight is in its runs: `conversations` chats of `messages`
// messages, every reply with a run of 1 to 5 operations (shell commands,
// reads, file writes carrying the whole written text, overwrites the old text
// too), and a delivered file for about one write in forty. Deterministic.
inline History runHeavyHistory(int conversations = 400, int messages = 50)
{
    std::mt19937 random(28);
    // Both bounds are inclusive. Every call advances the shared generator, so adding, removing or
    // moving one changes all the content drawn after it.
    auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    const QString replyUnit = QStringLiteral("这一步先读文件，再改写其中的函数。The change keeps the old behaviour. ");
    const QString codeLine = QStringLiteral("    value = compute(index, \"名称\") + offset;  // line %1\n");
    // The salt shifts the number on each line: with salt 2 the lines carry 2, 9, 16 and so on.
    auto fileText = [&](int lines, int salt) {
        QString text;
        // A line has 53 characters plus its number, which has three digits at most (69 * 7 + 4 =
        // 487), so 56 per line is enough to avoid growing the string.
        text.reserve(lines * 56);
        for (int i = 0; i < lines; ++i)
            text += codeLine.arg(i * 7 + salt);
        return text;
    };

    History history;
    history.projects = QList<LocalProject>{};
    double time = 760000000;
    // Counts writes over the whole history, not per conversation, so a small history may end up
    // with no delivered file.
    int writes = 0;
    // At least one conversation is needed, because the selection at the end takes an element by
    // index.
    for (int c = 0; c < conversations; ++c) {
        Conversation conversation;
        conversation.id = QUuid::createUuid();
        conversation.title = QStringLiteral("整理项目 %1").arg(c);
        // Conversations 0, 17, 34 and so on are pinned, and 0, 23, 46 and so on archived. Both
        // hold for 0 and again for 391, so the default size includes chats with both marks.
        conversation.pinned = c % 17 == 0;
        conversation.archived = c % 23 == 0;
        for (int m = 0; m < messages; ++m) {
            Message message;
            message.id = QUuid::createUuid();
            // Even positions are questions and odd ones replies, so 50 messages give 25 runs, and
            // the default history has 10000.
            message.fromUser = m % 2 == 0;
            // The clock runs on across conversations, so no two messages share a time.
            message.createdAt = Timestamp{time += 2.5};
            if (message.fromUser) {
                message.text = QStringLiteral("请把 src/module%1.py 里的函数改成异步的，并补上测试。").arg(m);
                conversation.messages.append(message);
                continue;
            }
            message.text = replyUnit.repeated(pick(3, 9));
            message.model = QStringLiteral("model-x");
            ::Run run = ::Run::make(conversation.id, conversation.title, runstatus::completed);
            run.created = Timestamp{time};
            message.runID = run.id;
            QList<ChatOperation> operations;
            const int count = pick(1, 5);
            for (int o = 0; o < count; ++o) {
                ChatOperation operation;
                operation.id = QUuid::createUuid();
                operation.started = Timestamp{time + o};
                operation.state = ChatOperation::State::applied;
                // Replies have odd m, so paths recur within a conversation: m = 1 with o = 2 and m
                // = 3 with o = 0 both name the file ending in _3.
                const QString path = QStringLiteral("/home/user/项目/src/module%1_%2.py").arg(c).arg(m + o);
                // 2 and 3 both fall to the default branch, so about half of the operations are
                // file writes and a quarter each are commands and reads.
                switch (pick(0, 3)) {
                case 0:
                    operation.title = QStringLiteral("运行命令");
                    operation.icon = QStringLiteral("terminal");
                    operation.detail = QStringLiteral("python -m pytest -q tests/test_module%1.py").arg(m);
                    operation.isShell = true;
                    operation.outputPreview = QStringLiteral("..........                [100%]\n10 passed in 0.42s\n");
                    operation.exitCode = 0;
                    operation.terminalDuration = 0.42;
                    break;
                case 1:
                    operation.title = QStringLiteral("读取文件");
                    operation.icon = QStringLiteral("doc.text.magnifyingglass");
                    operation.detail = path;
                    operation.actionTitle = QStringLiteral("读取");
                    operation.targetSummary = path.section(u'/', -1);
                    operation.sourceReadPaths = QStringList{path};
                    break;
                default: {
                    const bool created = pick(0, 1) == 0;
                    // The lower bound of 15 leaves at least 12 lines for the old text, which is
                    // three lines shorter.
                    const int lines = pick(15, 70);
                    OperationCodePreview preview;
                    preview.kind = created ? OperationCodePreview::Kind::write : OperationCodePreview::Kind::edit;
                    preview.fileName = path.section(u'/', -1);
                    preview.filePath = path;
                    // The old text uses the next salt. Numbers within one text are 7 apart, so a
                    // shift of 1 leaves no line in common, and counting all new lines as added and
                    // all old ones as removed is exact.
                    preview.content = fileText(lines, o);
                    if (!created)
                        preview.oldText = fileText(lines - 3, o + 1);
                    preview.addedLines = lines;
                    preview.removedLines = created ? 0 : lines - 3;
                    preview.isTruncated = false;
                    preview.isFileSnapshot = true;
                    preview.createdNewFile = created;
                    operation.title = created ? QStringLiteral("新建文件") : QStringLiteral("写入文件");
                    operation.icon = QStringLiteral("square.and.pencil");
                    operation.detail = path;
                    operation.actionTitle = QStringLiteral("写入");
                    operation.targetSummary = preview.fileName;
                    operation.codePreview = preview;
                    // The increment comes first, so the 40th write is the first to deliver a file.
                    // New files and overwrites count alike.
                    if (++writes % 40 == 0) {
                        OutputFile file;
                        file.id = QUuid::createUuid();
                        file.conversation = conversation.id;
                        file.messageID = message.id;
                        file.runID = run.id;
                        file.url = StoredUrl::fromLocalPath(path);
                        file.created = Timestamp{time};
                        history.files.prepend(file);
                    }
                    break;
                }
                }
                operations.append(operation);
            }
            run.steps = {QStringLiteral("读取文件"), QStringLiteral("写入结果")};
            run.operations = operations;
            run.thought = QStringLiteral("先看测试，再改函数。");
            // A run of five operations ends 5 after its reply, later than the next message, which
            // comes 2.5 after it.
            run.finishedAt = Timestamp{time + count};
            history.runs.prepend(run);
            conversation.messages.append(message);
        }
        history.conversations.prepend(conversation);
    }
    // The second newest is selected, or the only one.
    history.selected = history.conversations.at(std::min<qsizetype>(1, history.conversations.size() - 1)).id;
    return history;
}

}  // namespace storetest
