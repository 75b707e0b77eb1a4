/*
 * Turns a save tool call into a file and a receipt. The call's arguments are checked and packed
 * into one content value, which goes to the saver with the working folder, access mode and
 * conversation. A failed check yields no content, and the call then ends with the refusal text of
 * its tool. The file name is only checked to be a string here.
 */
#include "turns/save/SaveToolFamily.h"

#include "base/Errors.h"
#include "tools/ToolDispatcher.h"
#include "tools/ToolHost.h"
#include "tools/ToolSchemas.h"
#include "turns/save/ModelFileSaver.h"

#include <QJsonArray>

namespace {

constexpr qsizetype textLimit = 200000;
constexpr qsizetype titleLimit = 1024;
constexpr qsizetype maxRows = 500;
constexpr qsizetype maxCells = 40;
constexpr qsizetype cellLimit = 16384;
// A limit of its own is needed: 500 rows of 40 cells at 16384 bytes each would allow 327,680,000
// bytes.
constexpr qsizetype allCellsLimit = 1000000;

bool isOffice(const QString& name)
{
    return name == u"save_workbook" || name == u"save_document";
}

std::optional<QList<QStringList>> workbookRows(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray rows = value.toArray();
    // A table without rows is refused, while a single empty row passes.
    if (rows.isEmpty() || rows.size() > maxRows)
        return std::nullopt;
    QList<QStringList> result;
    qsizetype total = 0;
    for (const QJsonValue& rowValue : rows) {
        if (!rowValue.isArray())
            return std::nullopt;
        const QJsonArray row = rowValue.toArray();
        // Only the width is bounded; rows may differ in length.
        if (row.size() > maxCells)
            return std::nullopt;
        QStringList cells;
        for (const QJsonValue& cell : row) {
            // Cells are not converted: the number 12 is refused, the string "12" passes.
            if (!cell.isString())
                return std::nullopt;
            // Measured in UTF-8 bytes, not characters, like the text and title limits.
            const qsizetype bytes = cell.toString().toUtf8().size();
            if (bytes > cellLimit)
                return std::nullopt;
            total += bytes;
            cells.append(cell.toString());
        }
        result.append(cells);
    }
    // Exactly 1,000,000 bytes still pass.
    if (total > allCellsLimit)
        return std::nullopt;
    return result;
}

}  // namespace

bool SaveToolFamily::handles(const QString& name) const
{
    return name == u"save_text" || isOffice(name);
}

QList<SlottedSchema> SaveToolFamily::definitions(const ToolListRequest&) const
{
    QList<SlottedSchema> list;
    for (const QJsonObject& schema : toolschemas::artifactSaves()) {
        // Office tools are not offered when the saver cannot build them; perform checks again,
        // because a call can name a tool that was not listed.
        if (m_saver.buildsOfficeFiles() || !isOffice(toolschemas::functionName(schema)))
            list.append({ToolSlot::artifactSaves, schema});
    }
    return list;
}

std::optional<OutputContent> SaveToolFamily::content(const QString& name, const QJsonObject& arguments)
{
    if (!arguments.value(QStringLiteral("filename")).isString())
        return std::nullopt;
    const QJsonValue body = arguments.value(QStringLiteral("content"));
    // Workbooks return before the body is checked, so a "content" argument has no effect on them.
    if (name == u"save_workbook") {
        std::optional<QList<QStringList>> rows = workbookRows(arguments.value(QStringLiteral("rows")));
        if (!rows)
            return std::nullopt;
        return OutputContent::makeWorkbook(std::move(*rows));
    }
    if (!body.isString() || body.toString().toUtf8().size() > textLimit)
        return std::nullopt;
    // A text file may be empty or blank; the check that follows concerns documents alone.
    if (name == u"save_text")
        return OutputContent::makeText(body.toString());
    // Trimmed only for this test; the document gets the body with its outer whitespace.
    if (body.toString().trimmed().isEmpty())
        return std::nullopt;
    const QJsonValue title = arguments.value(QStringLiteral("title"));
    std::optional<QString> titleText;
    // A missing title is fine, but a JSON null is not undefined and fails the string test.
    if (!title.isUndefined()) {
        if (!title.isString() || title.toString().toUtf8().size() > titleLimit)
            return std::nullopt;
        titleText = title.toString();
    }
    return OutputContent::makeDocument(std::move(titleText), body.toString());
}

QString SaveToolFamily::refusal(const QString& name)
{
    if (name == u"save_workbook")
        return QStringLiteral("表格参数无效。文件名和字符串行必填，最大 500 行、40 列。");
    if (name == u"save_document")
        return QStringLiteral("Word 文档需要 .docx 文件名和非空正文，正文上限 200,000 字节。");
    return QStringLiteral("文本文件参数无效。");
}

QCoro::Task<QString> SaveToolFamily::perform(ToolCall& call)
{
    const QString name = call.name();
    // Comes before the argument checks, so an unavailable tool is answered as unsupported even
    // when its arguments are invalid too.
    if (isOffice(name) && !m_saver.buildsOfficeFiles())
        throw WorkspaceError(ToolDispatcher::unsupported);
    // The class name is required: the local variable hides the method of the same name.
    std::optional<OutputContent> content = SaveToolFamily::content(name, call.arguments());
    if (!content)
        throw WorkspaceError(refusal(name));
    const QString filename = call.arguments().value(QStringLiteral("filename")).toString();
    // Office saves never ask for a unique name, whatever the request says.
    const bool unique = name == u"save_text" && call.request.uniqueArtifactName;
    const SavedOutput saved = co_await m_saver.save(call.context, filename, std::move(*content), call.turn.directory,
                                                    call.mode(), call.conversation(), unique);
    co_return saved.receipt();
}
