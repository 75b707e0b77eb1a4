/*
 * Checks the save tools at two levels: through a dispatcher, where a call must end in a file and a
 * receipt, and through the static argument check, which needs no workspace. Which tools are
 * offered depends on the saver's services, so one test builds a second dispatcher with an office
 * writer. The argument table feeds small JSON builders into a single parameterized test, which
 * looks only at accepted or refused.
 */
#include "SaveTestSupport.h"

#include "tools/ToolCatalogue.h"
#include "tools/ToolDispatcher.h"
#include "turns/save/SaveToolFamily.h"

#include <QJsonArray>

using namespace savetest;

namespace {

class SaveToolsTest : public SaveFixture {
protected:
    std::unique_ptr<ToolDispatcher> dispatcher;
    ToolTurn turn;

    void SetUp() override
    {
        SaveFixture::SetUp();
        dispatcher = std::make_unique<ToolDispatcher>(*host);
        // This family works on the fixture's saver, which has no office writer set; the office
        // test hands over a host and services instead.
        dispatcher->add(std::make_unique<SaveToolFamily>(*saver));
        turn.directory = folder;
    }

    // Blocks until the dispatcher has answered. With full access and the turn's directory set to
    // folder, a bare filename lands in folder.
    QString invoke(const QString& name, const QJsonObject& arguments, bool uniqueName = false)
    {
        ToolRequest request;
        request.name = name;
        request.arguments = arguments;
        request.mode = Access::full;
        request.useTools = true;
        request.conversation = conversation;
        request.uniqueArtifactName = uniqueName;
        // All three names are listed, even where the dispatcher has fewer tools, so a refusal
        // cannot come from a name left out here.
        request.offered = {QStringLiteral("save_text"), QStringLiteral("save_workbook"), QStringLiteral("save_document")};
        return async::runBlocking(dispatcher->invoke(request, turn, context));
    }
};

TEST_F(SaveToolsTest, OffersOnlyTheTextSaveWithoutOfficeWriters)
{
    ToolListRequest list;
    EXPECT_EQ(toolcatalogue::names(dispatcher->toolDefinitions(list)), QSet<QString>{QStringLiteral("save_text")});
    for (const QString& name : {QStringLiteral("save_workbook"), QStringLiteral("save_document")}) {
        const QJsonObject arguments{{QStringLiteral("filename"), QStringLiteral("a.xlsx")},
                                    {QStringLiteral("content"), QStringLiteral("x")}};
        // The workbook call has no rows either, yet the expected message is the dispatcher's and
        // not the one for bad arguments.
        EXPECT_EQ(thrownMessage([&] { invoke(name, arguments); }), ToolDispatcher::unsupported) << name.toStdString();
    }
    EXPECT_TRUE(entries(folder).isEmpty());
}

TEST_F(SaveToolsTest, OffersTheOfficeSavesOnceTheyCanBeBuilt)
{
    ModelFileSaver::Services services;
    // The stub returns different bytes for each kind, so the file's content shows that the
    // workbook kind reached the writer.
    services.officeFile = [](const OutputContent& content) { return content.kind == OutputContent::Kind::workbook ? QByteArray("PK") : QByteArray("DOC"); };
    ToolDispatcher office(*host);
    office.add(std::make_unique<SaveToolFamily>(*host, std::move(services)));
    EXPECT_EQ(toolcatalogue::names(office.toolDefinitions(ToolListRequest{})),
              (QSet<QString>{QStringLiteral("save_text"), QStringLiteral("save_workbook"), QStringLiteral("save_document")}));
    ToolRequest request;
    request.name = QStringLiteral("save_workbook");
    // The inner array is wrapped in a QJsonValue because braces around a lone array may be taken
    // as a copy of it, which would lose the level of rows.
    request.arguments = QJsonObject{{"filename", "t.xlsx"}, {"rows", QJsonArray{QJsonValue(QJsonArray{"a"})}}};
    request.mode = Access::full;
    request.conversation = conversation;
    request.offered = {request.name};
    const QString receipt = async::runBlocking(office.invoke(request, turn, context));
    EXPECT_EQ(receipt, QStringLiteral("已新建文件 t.xlsx\n位置：") + folder + QStringLiteral("/t.xlsx"));
    EXPECT_EQ(readFile(folder + QStringLiteral("/t.xlsx")), "PK");
}

TEST_F(SaveToolsTest, AnswersWithTheReceipt)
{
    const QJsonObject arguments{{QStringLiteral("filename"), QStringLiteral("page.html")},
                                {QStringLiteral("content"), QStringLiteral("<p>")}};
    // The three calls build on each other's files. The first creates page.html; the second asks
    // for a unique name, finds it taken and creates page-2.html; the third does not ask, so it
    // writes page.html again and the receipt says saved instead of newly created.
    EXPECT_EQ(invoke(QStringLiteral("save_text"), arguments),
              QStringLiteral("已新建文件 page.html\n位置：") + folder + QStringLiteral("/page.html"));
    EXPECT_EQ(invoke(QStringLiteral("save_text"), arguments, true),
              QStringLiteral("已新建文件 page-2.html\n位置：") + folder + QStringLiteral("/page-2.html"));
    EXPECT_EQ(invoke(QStringLiteral("save_text"), arguments),
              QStringLiteral("已保存文件 page.html\n位置：") + folder + QStringLiteral("/page.html"));
}

struct ArgumentRow {
    const char* label;
    QString tool;
    QJsonObject arguments;
    bool valid;
    // Found by GoogleTest through argument lookup, so a failure prints the label.
    friend void PrintTo(const ArgumentRow& row, std::ostream* out) { *out << row.label; }
};

class SaveArgumentsTest : public ::testing::TestWithParam<ArgumentRow> {};

TEST_P(SaveArgumentsTest, ChecksTheArgumentsBeforeSaving)
{
    const ArgumentRow& row = GetParam();
    // The optional is empty for refused arguments; what an accepted call turns into is not
    // compared here.
    EXPECT_EQ(SaveToolFamily::content(row.tool, row.arguments).has_value(), row.valid) << row.label;
}

// An undefined value leaves its key out, which is how a row tells a missing argument from one of
// the wrong type.
QJsonObject textCall(const QJsonValue& filename, const QJsonValue& content)
{
    QJsonObject arguments;
    if (!filename.isUndefined())
        arguments.insert(QStringLiteral("filename"), filename);
    if (!content.isUndefined())
        arguments.insert(QStringLiteral("content"), content);
    return arguments;
}

QJsonObject document(const QJsonValue& content, const QJsonValue& title)
{
    QJsonObject arguments = textCall(QStringLiteral("a.docx"), content);
    if (!title.isUndefined())
        arguments.insert(QStringLiteral("title"), title);
    return arguments;
}

// Appending a QJsonValue keeps an array as one element, so nested calls give rows of cells.
QJsonArray repeated(const QJsonValue& value, int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(value);
    return array;
}

// QJsonObject does not store undefined values, so passing none yields a call without rows.
QJsonObject workbook(const QJsonValue& rows)
{
    return QJsonObject{{QStringLiteral("filename"), QStringLiteral("a.xlsx")}, {QStringLiteral("rows"), rows}};
}

const QString text = QStringLiteral("save_text");
const QString doc = QStringLiteral("save_document");
const QString sheet = QStringLiteral("save_workbook");
const QJsonValue none = QJsonValue(QJsonValue::Undefined);

// Text is measured in UTF-8 bytes: 200000 letters of one byte pass, while 66667 characters of
// three bytes make 200001 and fail. The last row keeps within the row and column limits and each
// cell is one character below the refused 16385, but 31 rows of 2 cells with 16384 bytes make
// 1015808 in total, which is refused.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SaveArgumentsTest,
    ::testing::Values(
        ArgumentRow{"text", text, textCall(QStringLiteral("a.txt"), QStringLiteral("x")), true},
        ArgumentRow{"text_empty_content", text, textCall(QStringLiteral("a.txt"), QString()), true},
        ArgumentRow{"text_missing_filename", text, textCall(none, QStringLiteral("x")), false},
        ArgumentRow{"text_numeric_content", text, textCall(QStringLiteral("a.txt"), 3), false},
        ArgumentRow{"text_at_limit", text, textCall(QStringLiteral("a.txt"), QString(200000, u'a')), true},
        ArgumentRow{"text_over_limit_in_bytes", text, textCall(QStringLiteral("a.txt"), QString(66667, QChar(0x6587))),
                    false},
        ArgumentRow{"document", doc, document(QStringLiteral("# 标题"), QStringLiteral("题")), true},
        ArgumentRow{"document_blank", doc, document(QStringLiteral(" \n "), none), false},
        ArgumentRow{"document_title_not_text", doc, document(QStringLiteral("x"), 1), false},
        ArgumentRow{"document_title_over_limit", doc, document(QStringLiteral("x"), QString(1025, u't')), false},
        ArgumentRow{"workbook", sheet, workbook(QJsonArray{QJsonValue(QJsonArray{QStringLiteral("a"), QStringLiteral("1")})}), true},
        ArgumentRow{"workbook_no_rows", sheet, workbook(QJsonArray{}), false},
        ArgumentRow{"workbook_missing_rows", sheet, workbook(none), false},
        ArgumentRow{"workbook_501_rows", sheet, workbook(repeated(QJsonArray{QStringLiteral("a")}, 501)), false},
        ArgumentRow{"workbook_41_cells", sheet, workbook(QJsonArray{QJsonValue(repeated(QStringLiteral("a"), 41))}), false},
        ArgumentRow{"workbook_number_cell", sheet, workbook(QJsonArray{QJsonValue(QJsonArray{1})}), false},
        ArgumentRow{"workbook_cell_over_limit", sheet, workbook(QJsonArray{QJsonValue(QJsonArray{QString(16385, u'a')})}), false},
        ArgumentRow{"workbook_all_cells_over_limit", sheet,
                    workbook(repeated(repeated(QString(16384, u'a'), 2), 31)), false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SaveArgumentRefusal, NamesTheToolsMessage)
{
    EXPECT_EQ(SaveToolFamily::refusal(QStringLiteral("save_text")), QStringLiteral("文本文件参数无效。"));
    EXPECT_EQ(SaveToolFamily::refusal(QStringLiteral("save_document")),
              QStringLiteral("Word 文档需要 .docx 文件名和非空正文，正文上限 200,000 字节。"));
    EXPECT_EQ(SaveToolFamily::refusal(QStringLiteral("save_workbook")),
              QStringLiteral("表格参数无效。文件名和字符串行必填，最大 500 行、40 列。"));
}

}  // namespace
