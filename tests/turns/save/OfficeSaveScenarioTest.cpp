/*
 * Runs whole chat turns against a fake server whose scripted replies call the office save tools,
 * then checks the tool results and the files in Downloads. Both replies are queued before the turn
 * is sent: the first carries the tool calls, the second ends the turn. The results travel back in
 * the second request, so a test waits for settle() and confirms that two requests arrived before
 * reading them.
 */
#include "../TurnScenario.h"

#include "attachments/office/OfficeText.h"
#include "tools/ToolDispatcher.h"
#include "turns/save/OfficeFileBuilder.h"
#include "turns/save/SaveToolFamily.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

namespace {

using namespace turntest;

struct Call {
    QString name;
    QJsonObject arguments;
};

// Packs all calls into one streamed delta, followed by a chunk that ends the reply with the
// tool_calls reason.
FakeResponse toolCalls(const QList<Call>& list)
{
    QJsonArray calls;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // The protocol carries arguments as a string of JSON text, not as a nested object, so they
        // are serialized here first.
        const QString text = QString::fromUtf8(QJsonDocument(list.at(i).arguments).toJson(QJsonDocument::Compact));
        calls.append(QJsonObject{{"index", int(i)},
                                 {"id", QStringLiteral("call_%1").arg(i)},
                                 {"type", "function"},
                                 {"function", QJsonObject{{"name", list.at(i).name}, {"arguments", text}}}});
    }
    return FakeResponse::eventStream(FakeResponse::sseEvents({chunk({{"tool_calls", calls}}), chunk({}, "tool_calls")}));
}

// Builds a table of count rows by cells columns with the same value everywhere. Passing a number
// instead of the default string gives cells of the wrong type.
QJsonArray rows(int count, int cells, const QJsonValue& cell = QStringLiteral("a"))
{
    QJsonArray result;
    for (int r = 0; r < count; ++r) {
        QJsonArray row;
        for (int c = 0; c < cells; ++c)
            row.append(cell);
        result.append(row);
    }
    return result;
}

// The agent stack with the office writers wired into the save tools.
class OfficeSaveScenario : public TurnScenario {
protected:
    QString downloads;

    void SetUp() override
    {
        // Must come first: the code below relies on the home folder and runtime that the base
        // fixture provides.
        TurnScenario::SetUp();
        // Resolved through symlinks, so that expected paths still match if the temporary home is
        // reached through a link.
        downloads = QDir(home.path()).canonicalPath() + QStringLiteral("/Downloads");
        QDir().mkpath(downloads);
        ModelFileSaver::Services services;
        services.downloadsFolder = [this] { return std::optional(downloads); };
        // The real builder is plugged in, so the tests read back genuine office files rather than
        // stubs.
        services.officeFile = officeFileBytes;
        runtime->dispatcher().add(std::make_unique<SaveToolFamily>(runtime->host(), std::move(services)));
    }

    // The tool results of the second request, by call id.
    QMap<QString, QString> results() const
    {
        QMap<QString, QString> map;
        // Index 1 is valid only after a second request has arrived, which is why both tests assert
        // the request count before calling this.
        for (const QJsonValue& value : server.requests().at(1).json().value("messages").toArray()) {
            const QJsonObject message = value.toObject();
            if (message.value("role").toString() == u"tool")
                map.insert(message.value("tool_call_id").toString(), message.value("content").toString());
        }
        return map;
    }

    QByteArray read(const QString& path) const
    {
        // A file that cannot be opened gives empty bytes, so the failure shows up later in the
        // comparison of its text.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(OfficeSaveScenario, TheModelSavesAWorkbookAndADocument)
{
    const QUuid id = newConversation();
    server.enqueue(toolCalls(
        {{QStringLiteral("save_workbook"),
          QJsonObject{{"filename", "销量.xlsx"}, {"rows", QJsonArray{QJsonArray{"月份", "销量"}, QJsonArray{"一月", "12"}}}}},
         {QStringLiteral("save_document"),
          QJsonObject{{"filename", "总结.docx"}, {"title", "总结"}, {"content", "# 结论\n\n销量**上升**。"}}}}));
    server.enqueue(answer({QStringLiteral("已保存。")}));
    type(QStringLiteral("把销量做成 Excel 表格和 Word 总结"));
    turns->send();
    ASSERT_TRUE(settle(id));
    ASSERT_EQ(server.requests().size(), 2);

    // The first request must already offer both tools; the fake server would send its calls
    // whether they were offered or not.
    QSet<QString> offered;
    for (const QJsonValue& tool : server.requests().at(0).json().value("tools").toArray())
        offered.insert(tool.toObject().value("function").toObject().value("name").toString());
    EXPECT_TRUE(offered.contains(QStringLiteral("save_workbook")));
    EXPECT_TRUE(offered.contains(QStringLiteral("save_document")));

    const QString workbook = downloads + QStringLiteral("/销量.xlsx");
    const QString document = downloads + QStringLiteral("/总结.docx");
    const QMap<QString, QString> answers = results();
    EXPECT_EQ(answers.value("call_0"), QStringLiteral("已新建文件 销量.xlsx\n位置：") + workbook);
    EXPECT_EQ(answers.value("call_1"), QStringLiteral("已新建文件 总结.docx\n位置：") + document);
    // Read back through the text extractor, which ends each cell with a tab and each row with a
    // newline, hence the tab before every line break.
    EXPECT_EQ(officetext::read(read(workbook), QStringLiteral("xlsx")),
              QStringLiteral("[sheet1.xml]\n月份\t销量\t\n一月\t12\t\n"));
    // The title becomes the first line, and the Markdown marks are gone: the heading loses its #
    // and the bold word its asterisks.
    EXPECT_EQ(officetext::read(read(document), QStringLiteral("docx")), QStringLiteral("总结\n结论\n销量上升。\n"));
}

TEST_F(OfficeSaveScenario, RefusesBadArgumentsWithTheToolsMessage)
{
    const QString table = QStringLiteral("表格参数无效。文件名和字符串行必填，最大 500 行、40 列。");
    const QString word = QStringLiteral("Word 文档需要 .docx 文件名和非空正文，正文上限 200,000 字节。");
    // Each case breaks one rule: 501 rows against 500, 41 columns against 40, a cell of 16,385
    // characters, numeric cells instead of strings, a body of nothing but whitespace, and a title
    // of 1,025 characters. The rest of each call is kept valid, so a refusal points to that one
    // rule.
    const QList<std::pair<Call, QString>> cases{
        {{QStringLiteral("save_workbook"), QJsonObject{{"filename", "a.xlsx"}, {"rows", rows(501, 1)}}}, table},
        {{QStringLiteral("save_workbook"), QJsonObject{{"filename", "a.xlsx"}, {"rows", rows(1, 41)}}}, table},
        {{QStringLiteral("save_workbook"), QJsonObject{{"filename", "a.xlsx"}, {"rows", rows(1, 1, QString(16385, u'a'))}}}, table},
        {{QStringLiteral("save_workbook"), QJsonObject{{"filename", "a.xlsx"}, {"rows", rows(1, 2, 1)}}}, table},
        {{QStringLiteral("save_document"), QJsonObject{{"filename", "a.docx"}, {"content", " \n\t"}}}, word},
        {{QStringLiteral("save_document"), QJsonObject{{"filename", "a.docx"}, {"content", "x"}, {"title", QString(1025, u't')}}}, word},
    };
    // All cases go out in a single reply, so one turn covers them and one refusal must not keep
    // the others from getting their own result.
    QList<Call> calls;
    for (const auto& [call, message] : cases)
        calls.append(call);
    const QUuid id = newConversation();
    server.enqueue(toolCalls(calls));
    server.enqueue(answer({QStringLiteral("参数有误。")}));
    type(QStringLiteral("保存 Excel 和 Word 文件"));
    turns->send();
    ASSERT_TRUE(settle(id));
    ASSERT_EQ(server.requests().size(), 2);
    const QMap<QString, QString> answers = results();
    // Position i in cases matches id call_i. The result only has to contain the message, which
    // leaves room for text around it.
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(answers.value(QStringLiteral("call_%1").arg(i)).contains(cases.at(i).second))
            << i << ": " << answers.value(QStringLiteral("call_%1").arg(i)).toStdString();
    // None of the refused calls may leave a file behind.
    EXPECT_TRUE(QDir(downloads).entryList(QDir::Files).isEmpty());
}

}  // namespace
