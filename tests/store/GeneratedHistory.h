/*
 * Builds a history of a chosen size in memory, for tests that need a large document. The outer
 * loop makes a chat and its run, the inner one fills the chat, and one clock runs through both, so
 * times rise from chat to chat. Ids are new on every call: two calls with equal arguments give
 * unequal histories, so compare against the same object.
 */
#pragma once

#include "store/History.h"
#include "store/RunStatus.h"

#include <QUuid>

namespace storetest {

// A history of `conversations` chats with `messages` messages each, every
// message about `textBytes` long (mixed Han and ASCII), one run per chat.
inline History generatedHistory(int conversations, int messages, int textBytes, int seed = 0)
{
    const QString unit = QStringLiteral("第%1段：这是一段用于测试保存速度的文字 with some ASCII words. ");
    History history;
    history.projects = QList<LocalProject>{};
    double time = 700000000 + seed;
    for (int c = 0; c < conversations; ++c) {
        Conversation conversation;
        conversation.id = QUuid::createUuid();
        conversation.title = QStringLiteral("对话 %1-%2").arg(seed).arg(c);
        ::Run run = ::Run::make(conversation.id, conversation.title, runstatus::completed);
        run.created = Timestamp{time};
        run.steps = {QStringLiteral("读取文件"), QStringLiteral("写入结果")};
        ChatOperation operation;
        operation.id = QUuid::createUuid();
        operation.title = QStringLiteral("写入文件");
        operation.icon = QStringLiteral("doc.text");
        operation.detail = QStringLiteral("report.md");
        run.operations = QList<ChatOperation>{operation};
        for (int m = 0; m < messages; ++m) {
            Message message;
            message.id = QUuid::createUuid();
            message.fromUser = m % 2 == 0;
            QString text;
            // Adds whole units until the UTF-8 size reaches textBytes, so a text can run over by
            // part of a unit; zero gives an empty text.
            for (int i = 0; text.toUtf8().size() < textBytes; ++i)
                text += unit.arg(i);
            message.text = text;
            // The clock moves before it is stored: with seed 0 the first run starts at 700000000
            // and its first message is at 700000001.25.
            message.createdAt = Timestamp{time += 1.25};
            if (!message.fromUser) {
                message.runID = run.id;
                message.model = QStringLiteral("model-x");
            }
            conversation.messages.append(message);
        }
        run.finishedAt = Timestamp{time};
        history.conversations.append(conversation);
        history.runs.append(run);
    }
    return history;
}

}  // namespace storetest
