/*
 * Checks the logic behind the live card without any widget: an input goes in, and out come the
 * status line, whether the answer shows and whether a reply counts as short. Nothing here waits;
 * times are plain values in seconds placed in the input or passed to make. The last test covers
 * the helpers that cut reasoning already attached to a step and pick out the engineering steps.
 */
#include "ui/live/LiveTurnProgressModel.h"

#include <gtest/gtest.h>

namespace {

// Each call gets its own id, so operations with the same tool name stay distinct when lists are
// compared by id.
ChatOperation op(const QString& tool)
{
    ChatOperation o = ChatOperation::tool(tool, QJsonObject{});
    o.id = QUuid::createUuid();
    return o;
}

TEST(LiveTurnProgressModel, StatusLines)
{
    const Timestamp t0{1000};
    struct Row {
        const char* name;
        std::function<void(LiveTurnInput&)> setup;
        QString status;
    };
    const Row rows[] = {
        {"Paused", [&](LiveTurnInput& in) { in.pausedAt = t0; }, "已暂停"},
        {"FallbackWithoutEllipsis", [](LiveTurnInput& in) { in.fallbackActivity = "正在读取文件…"; }, "正在读取文件"},
        {"WaitingReplyThinks", [](LiveTurnInput& in) { in.fallbackActivity = "等待回复"; }, "正在思考"},
        {"AnswerStreaming", [](LiveTurnInput& in) { in.streamingText = "你好"; }, "正在生成回复"},
        {"AnswerAfterSteps",
         [](LiveTurnInput& in) {
             in.streamingText = "你好";
             // The finished steps are counted into the status as a prefix; the row above has none
             // and gets no prefix.
             in.completedRows = {op("web_search"), op("web_search"), op("web_search")};
         },
         "已执行 3 步 · 正在生成回复"},
        {"PreparingEdit",
         [](LiveTurnInput& in) {
             in.preparingProgress = ReplyProgress::preparing("edit_text_file", 10);
             in.preparingCodePreview = OperationCodePreview::makeEdit("main.cpp", std::nullopt, "a", "b");
         },
         "正在修改 main.cpp"},
        {"ShortReplySettled",
         [&](LiveTurnInput& in) {
             in.toolsAvailable = true;
             in.streamingText = "我先看一下。";
             // The last token has the same time that make receives as its second argument below,
             // and the reply then counts as settled: the status speaks of preparing, not of
             // answering.
             in.lastTextTokenAt = t0;
         },
         "正在准备操作与生成内容"},
        {"StepAllowed", [](LiveTurnInput& in) { in.currentOperation = op("chrome_navigate"); }, "正在访问网页"},
        {"StepWaitingOnItsCard",
         [](LiveTurnInput& in) {
             in.currentOperation = op("chrome_navigate");
             // The operation is the same as in the row above; this flag alone turns the status
             // into a wait, followed by the step's label.
             in.awaitingApproval = true;
         },
         "等待确认操作 · 访问网页"},
    };
    for (const auto& row : rows) {
        // A fresh input for each row, so no field set by one row leaks into the next.
        LiveTurnInput in;
        in.startDate = t0;
        row.setup(in);
        const auto model = LiveTurnProgressModel::make(in, t0);
        EXPECT_EQ(model.statusLine, row.status) << row.name;
    }
}

TEST(LiveTurnProgressModel, ShortReplyRules)
{
    LiveTurnInput in;
    in.toolsAvailable = true;
    in.lastTextTokenAt = Timestamp{50};
    // The limit is inclusive: 180 characters are still short, 181 are not.
    in.streamingText = QString(180, u'字');
    EXPECT_TRUE(LiveTurnProgressModel::make(in, {}).shortReplyTokenAt);
    in.streamingText = QString(181, u'字');
    EXPECT_FALSE(LiveTurnProgressModel::make(in, {}).shortReplyTokenAt);
    // Few characters, but too many lines.
    in.streamingText = "a\n\nb\nc";
    EXPECT_FALSE(LiveTurnProgressModel::make(in, {}).shortReplyTokenAt);
    // A code fence rules a reply out however short it is.
    in.streamingText = "看 ``` 这里";
    EXPECT_FALSE(LiveTurnProgressModel::make(in, {}).shortReplyTokenAt);

    // Paused 0.4 s after the last token: still shown; 0.6 s: hidden.
    in.streamingText = "好的";
    // The gap between last token and pause decides, so no timer is involved: 50.4 - 50 is within
    // the limit and 50.6 - 50 is beyond it.
    in.pausedAt = Timestamp{50.4};
    EXPECT_TRUE(LiveTurnProgressModel::make(in, {}).showsAnswer);
    in.pausedAt = Timestamp{50.6};
    EXPECT_FALSE(LiveTurnProgressModel::make(in, {}).showsAnswer);
}

TEST(LiveTurnProgressModel, PendingReasoningAndEngineeringSteps)
{
    ChatOperation first = op("read_text_file");
    first.extras().reasoning = "先读文件";
    // Reasoning that a step already carries is cut from the front together with the space after
    // it. Text that does not begin with it comes back whole.
    EXPECT_EQ(LiveTurnProgressModel::pendingReasoning("先读文件 然后修改", {first}), "然后修改");
    EXPECT_EQ(LiveTurnProgressModel::pendingReasoning("另起", {first}), "另起");

    ChatOperation shell = ChatOperation::shell("ls", "运行命令");
    shell.id = QUuid::createUuid();
    ChatOperation edit = op("edit_text_file");
    edit.codePreview = OperationCodePreview::makeEdit("a.txt", std::nullopt, "a", "b");
    const QList<ChatOperation> candidates{op("web_search"), op("read_text_file"), shell, op("build_project"), edit};
    auto ids = [](const QList<ChatOperation>& list) {
        QList<QUuid> out;
        for (const auto& o : list)
            out.append(o.id);
        return out;
    };
    // The search and the file read drop out, and the rest keep the order of the candidates.
    EXPECT_EQ(ids(EngineeringSteps::recent(candidates, std::nullopt, false)),
              (QList<QUuid>{shell.id, candidates[3].id, edit.id}));
    // The last flag leaves out the shell command as well.
    EXPECT_EQ(ids(EngineeringSteps::recent(candidates, std::nullopt, true)), (QList<QUuid>{candidates[3].id, edit.id}));
    // With nothing to pick the result is empty; other tools do not fill in.
    EXPECT_TRUE(EngineeringSteps::recent({op("web_search")}, std::nullopt, false).isEmpty());
    // The shared save_ prefix does not decide; the two names are told apart.
    EXPECT_TRUE(EngineeringSteps::isEngineeringTool("save_text"));
    EXPECT_FALSE(EngineeringSteps::isEngineeringTool("save_document"));
}

}  // namespace
