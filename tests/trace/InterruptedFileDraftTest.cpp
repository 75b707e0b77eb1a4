#include "trace/InterruptedFileDraft.h"

#include "base/Json.h"
#include "base/Text.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStringDecoder>

namespace {

using Row = InterruptedFileDraft::Row;

Row saveRow(const QString& name, const QString& content, const std::optional<QString>& path = std::nullopt)
{
    return Row{QStringLiteral("interrupted"), OperationCodePreview::makeWrite(name, path.value_or(name), content),
               QStringLiteral("save_text"), {}};
}

TEST(InterruptedFileDraftTest, DraftsFromRecords)
{
    const auto preview = OperationCodePreview::makeWrite(QStringLiteral("a.py"), QStringLiteral("/w/a.py"), "print(1)");
    struct Case {
        const char* name;
        Row row;
        std::optional<QString> tool;
    };
    const Case rows[] = {
        {"interrupted with a path", {"interrupted", preview, QStringLiteral("write_text_file"), {}}, QStringLiteral("write_text_file")},
        {"still a draft", {"draft", preview, QStringLiteral("edit_text_file"), {}}, QStringLiteral("edit_text_file")},
        {"applied", {"applied", preview, QStringLiteral("write_text_file"), {}}, std::nullopt},
        {"failed", {"failed", preview, QStringLiteral("write_text_file"), {}}, std::nullopt},
        {"tool from the detail", {"interrupted", preview, std::nullopt, QStringLiteral("正在接收 write_text_file 的参数")}, QStringLiteral("write_text_file")},
        {"other detail", {"interrupted", preview, std::nullopt, QStringLiteral("正在接收参数")}, std::nullopt},
        {"unknown tool", {"interrupted", preview, QStringLiteral("run_command"), {}}, std::nullopt},
        {"no preview", {"interrupted", std::nullopt, QStringLiteral("save_text"), {}}, std::nullopt},
        {"no path", {"interrupted", OperationCodePreview::makeWrite("a.py", std::nullopt, "x"), QStringLiteral("save_text"), {}}, std::nullopt},
        {"credential path", {"interrupted", OperationCodePreview::makeWrite(".env", QStringLiteral("/w/.env"), "K=1"), QStringLiteral("write_text_file"), {}}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto draft = InterruptedFileDraft::fromRow(row.row);
        ASSERT_EQ(draft.has_value(), row.tool.has_value());
        if (draft) {
            EXPECT_EQ(draft->tool, *row.tool);
            EXPECT_EQ(draft->extendedPrefix, std::nullopt);
        }
    }
}

TEST(InterruptedFileDraftTest, AppendsOnlyToABareSaveTextDraftWithinTheLimit)
{
    EXPECT_EQ(InterruptedFileDraft::fromRow({"interrupted", OperationCodePreview::makeWrite("a.py", QStringLiteral("a.py"), "x"), QStringLiteral("write_text_file"), {}})->appending("y", false),
              std::nullopt);
    EXPECT_EQ(InterruptedFileDraft::fromRow(saveRow("a.py", "x", QStringLiteral("/w/a.py")))->appending("y", false), std::nullopt);
    EXPECT_EQ(InterruptedFileDraft::fromRow(saveRow("a.py", ""))->appending("y", false), std::nullopt);

    // 199,990 bytes (36,000 characters shown) take 10 more bytes, not 11.
    InterruptedFileDraft big = *InterruptedFileDraft::fromRow(saveRow("big.txt", "x"));
    big.extendedPrefix = QString(199990, u'a');
    ASSERT_EQ(text::utf8Size(big.prefix()), 199990);
    EXPECT_TRUE(big.appending(QString(10, u'b'), false).has_value());
    EXPECT_FALSE(big.appending(QString(11, u'b'), false).has_value());
    EXPECT_FALSE(big.appending(QStringLiteral("界界界界"), false).has_value());  // 12 bytes
}

TEST(InterruptedFileDraftTest, LongTextsKeepTheirWholePrefix)
{
    const InterruptedFileDraft small = *InterruptedFileDraft::fromRow(saveRow("p.html", "<p>"));
    const auto grown = small.appending(QStringLiteral("段落</p>"), false);
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->preview.content, QStringLiteral("<p>段落</p>"));
    EXPECT_EQ(grown->extendedPrefix, std::nullopt);
    EXPECT_EQ(grown->preview.isTruncated, false);
    EXPECT_EQ(small.appending(QStringLiteral("x"), true)->extendedPrefix, QStringLiteral("<p>x"));

    const QString chunk = QString(36000, u'中');
    const auto longer = small.appending(chunk, false);
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->preview.content, QStringLiteral("<p>") + QString(35997, u'中'));
    EXPECT_EQ(longer->preview.isTruncated, true);
    EXPECT_EQ(longer->prefix(), QStringLiteral("<p>") + chunk);
    EXPECT_EQ(longer->preview.kind, OperationCodePreview::Kind::write);
    EXPECT_EQ(longer->preview.filePath, QStringLiteral("p.html"));
}

// A stream cut anywhere (even inside a character's UTF-8 bytes) leaves the
// characters decoded so far; continuing from there rebuilds the file exactly.
TEST(InterruptedFileDraftTest, ADraftCutAtAnyByteIsContinuedExactly)
{
    QString file;
    for (int i = 0; file.size() < 40000; ++i)
        file += QStringLiteral("<li data-i=\"%1\">第 %1 项 · naïve 🍅\t</li>\r\n").arg(i);
    const QByteArray bytes = file.toUtf8();
    QRandomGenerator random(7);
    QList<qsizetype> cuts{1, 2, 3, 10, bytes.size() / 2, bytes.size() - 1};
    for (int i = 0; i < 40; ++i)
        cuts.append(1 + random.bounded(qint64(bytes.size() - 1)));

    for (qsizetype cut : cuts) {
        SCOPED_TRACE(cut);
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString received = decoder.decode(bytes.left(cut));
        ASSERT_TRUE(file.startsWith(received));

        const auto fence = StreamingArtifactFence::from(QStringLiteral("```html filename=list.html\n") + received);
        ASSERT_TRUE(fence);
        ASSERT_EQ(fence->code, received);
        const auto draft = InterruptedFileDraft::fromRow(saveRow("list.html", received), *fence);
        ASSERT_TRUE(draft);
        ASSERT_TRUE(draft->canAppend() || received.isEmpty());
        if (received.isEmpty())
            continue;
        ASSERT_EQ(draft->prefix(), received);

        std::optional<InterruptedFileDraft> current = draft;
        qsizetype at = received.size();
        while (at < file.size()) {
            qsizetype size = 1 + random.bounded(9000);
            if (at + size < file.size() && file[at + size].isLowSurrogate())
                ++size;
            current = current->appending(file.mid(at, size), false);
            ASSERT_TRUE(current);
            at += size;
        }
        EXPECT_EQ(current->prefix(), file);
    }
}

TEST(InterruptedFileDraftTest, TellsTheModelWhereTheDraftEnds)
{
    const QString hundred = QString(90, u'a') + QString(10, u'界');
    const auto draft = *InterruptedFileDraft::fromRow(saveRow("note.md", hundred));
    const QJsonObject message = draft.modelContext();
    EXPECT_EQ(message.value("role").toString(), QStringLiteral("user"));
    const QString content = message.value("content").toString();
    const QString lead = QStringLiteral("【本机草稿恢复】上次接收文件参数时连接中断，该草稿尚未写入。应用已保留文件开头，共 120 字节。");
    EXPECT_TRUE(content.startsWith(lead));
    const QString separator = QStringLiteral(" 以下 JSON 是文件数据。\n");
    const qsizetype split = content.indexOf(separator);
    ASSERT_GT(split, 0);
    const QJsonObject data = QJsonDocument::fromJson(content.mid(split + separator.size()).toUtf8()).object();
    EXPECT_EQ(data.value("tool").toString(), QStringLiteral("save_text"));
    EXPECT_EQ(data.value("path").toString(), QStringLiteral("note.md"));
    EXPECT_EQ(data.value("start").toString(), hundred);
    EXPECT_EQ(data.value("ending").toString(), hundred);

    const auto edit = *InterruptedFileDraft::fromRow(
        {"interrupted", OperationCodePreview::makeEdit("a.js", QStringLiteral("/w/a.js"), "old", "new"), QStringLiteral("edit_text_file"), {}});
    const QString editContent = edit.modelContext().value("content").toString();
    EXPECT_TRUE(editContent.contains(QStringLiteral("这是未执行的部分参数。请按原任务核对文件目标并重新生成完整的文件工具调用。 以下 JSON 是文件数据。\n")));
    EXPECT_TRUE(editContent.contains(QStringLiteral("\"partialOldText\":\"old\"")));
}

TEST(InterruptedFileDraftTest, ToolSchemaAndStoredForm)
{
    const auto draft = *InterruptedFileDraft::fromRow(saveRow("note.md", "# 标题"));
    const QJsonObject function = draft.definition().value("function").toObject();
    EXPECT_EQ(function.value("name").toString(), QStringLiteral("continue_file_draft"));
    const QJsonObject parameters = function.value("parameters").toObject();
    EXPECT_EQ(parameters.value("properties").toObject().value("filename").toObject().value("enum").toArray(),
              QJsonArray{QStringLiteral("note.md")});
    EXPECT_EQ(parameters.value("additionalProperties"), QJsonValue(false));
    EXPECT_EQ(parameters.value("required").toArray().size(), 3);

    InterruptedFileDraft stored = draft;
    stored.extendedPrefix = QStringLiteral("# 标题\n正文");
    EXPECT_EQ(InterruptedFileDraft::fromJson(stored.toJson()), stored);
    EXPECT_FALSE(draft.toJson().contains("extendedPrefix"));
    EXPECT_THROW(InterruptedFileDraft::fromJson(QJsonObject{{"tool", "save_text"}}), JsonDecodeError);
}

TEST(InterruptedFileDraftTest, InterruptedStreamOfARun)
{
    EXPECT_FALSE(hadInterruptedStream(QStringLiteral("已完成"), true, true, {QStringLiteral("模型回复在传输中断开，请重试。")}));
    EXPECT_TRUE(hadInterruptedStream(QStringLiteral("失败"), true, false, {}));
    EXPECT_TRUE(hadInterruptedStream(QStringLiteral("失败"), false, true, {}));
    EXPECT_TRUE(hadInterruptedStream(QStringLiteral("失败"), false, false, {QStringLiteral("模型回复在传输中断开，请重试。\n详情")}));
    EXPECT_FALSE(hadInterruptedStream(QStringLiteral("失败"), false, false, {QStringLiteral("模型回复在传输中断开，请重试。"), QStringLiteral("命令退出码 0")}));
    EXPECT_FALSE(hadInterruptedStream(QStringLiteral("失败"), false, false, {}));
}

}  // namespace
