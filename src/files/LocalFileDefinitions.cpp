/*
 * Builds the JSON function schemas that describe the file tools to the model. Each schema starts
 * from a shared path and base, is adapted by a switch on the operation, and is then wrapped with
 * the tool name and description. The names come from rawValue, so the offered name and the one
 * operationFromRawValue looks up are the same text. The values are assembled anew from constants
 * and no state is kept between calls.
 */
#include "files/LocalFileDefinitions.h"

#include "files/LocalFileOperation.h"

#include <QJsonArray>

namespace LocalFiles {

namespace {

// These words must stay in step with baseFolder in LocalFilePaths.cpp, which throws for a string
// it does not know. Both base and destination_base use this list.
QJsonArray baseKeywords()
{
    return QJsonArray{QStringLiteral("workspace"), QStringLiteral("desktop"), QStringLiteral("documents"),
                      QStringLiteral("downloads"), QStringLiteral("home")};
}

// A property with nothing but its type; callers add limits, items or a description to the returned
// object.
QJsonObject typed(const char* type)
{
    return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}};
}

QJsonObject described(const char* type, const QString& description)
{
    QJsonObject property = typed(type);
    property.insert(QStringLiteral("description"), description);
    return property;
}

// The texts repeat limits that are set elsewhere, such as the 1–8 files that schema() gives as
// minItems and maxItems, so a changed limit has to be changed here as well. The empty string after
// the switch is reached only by a value outside the enum.
QString description(Operation operation)
{
    switch (operation) {
    case Operation::createDirectory:
        return QStringLiteral("创建目录及缺少的父目录。桌面建文件夹请传 base=desktop、path=文件夹名称。");
    case Operation::listDirectory: return QStringLiteral("列出目录的直接子项名称，最多返回 200 项。");
    case Operation::readTextFile:
        return QStringLiteral("读取 UTF-8 纯文本，支持 start_line、end_line 与 line_numbers=true 显示行号（阅读或修改代码时推荐开启 "
                              "line_numbers）。最多返回 24,000 个字符。");
    case Operation::readMultipleFiles: return QStringLiteral("批量读取 1–8 个 UTF-8 文件，默认显示行号，总计最多 48,000 字符。");
    case Operation::editTextFile:
        return QStringLiteral("用 old_text/new_text 或 edits 数组原子地修改已有文本。默认要求 old_text 唯一匹配（兼容换行符差异）；"
                              "需要批量替换同名片段时可传 replace_all=true。修改代码优先使用本工具。");
    case Operation::writeTextFile:
        return QStringLiteral("将 content 写入 UTF-8 文本文件。仅新建时传 replace_existing=false；覆盖文本时传 true。"
                              "完全访问模式默认允许覆盖。");
    case Operation::copyItem:
        return QStringLiteral("复制文件或文件夹。path 为来源，destination 为完整的新路径（包含名称）。同名目标不会被覆盖。");
    case Operation::moveItem:
        return QStringLiteral("移动或重命名文件或文件夹。path 为来源，destination 为完整的新路径（包含名称）。同名目标不会被覆盖。");
    case Operation::trashItem: return QStringLiteral("将指定文件或文件夹移至废纸篓，可在文件管理器中恢复。");
    }
    return {};
}

// The switch edits properties and required, which already hold path and base; base is never
// required. An operation that needs nothing more just breaks.
QJsonObject schema(Operation operation)
{
    QJsonObject properties;
    properties.insert(QStringLiteral("path"),
                      described("string", QStringLiteral("绝对路径、~/ 路径或相对于 base 的路径。列出 base 自身时使用 .")));
    QJsonObject base = described("string", QStringLiteral("相对路径的起点，省略时使用所选工作目录。"));
    base.insert(QStringLiteral("enum"), baseKeywords());
    properties.insert(QStringLiteral("base"), base);
    QJsonArray required{QStringLiteral("path")};

    switch (operation) {
    case Operation::createDirectory:
    case Operation::listDirectory:
    case Operation::trashItem: break;
    case Operation::readTextFile: {
        QJsonObject start = typed("integer");
        // Line numbers count from 1, so 0 is outside the schema. Neither bound is required, and
        // either may be given alone.
        start.insert(QStringLiteral("minimum"), 1);
        properties.insert(QStringLiteral("start_line"), start);
        QJsonObject end = described("integer", QStringLiteral("可选结束行号（含），用于只读取指定代码区间。"));
        end.insert(QStringLiteral("minimum"), 1);
        properties.insert(QStringLiteral("end_line"), end);
        properties.insert(QStringLiteral("line_numbers"), described("boolean", QStringLiteral("设为 true 时在每行前附上行号。")));
        break;
    }
    case Operation::readMultipleFiles: {
        // The batch tool takes paths in place of path. The property is removed here and required
        // is replaced below instead of appended to; otherwise the schema would demand a path it
        // does not define. base stays and is shared by the listed files.
        properties.remove(QStringLiteral("path"));
        QJsonObject paths = typed("array");
        paths.insert(QStringLiteral("items"), typed("string"));
        paths.insert(QStringLiteral("minItems"), 1);
        paths.insert(QStringLiteral("maxItems"), 8);
        properties.insert(QStringLiteral("paths"), paths);
        QJsonObject numbers = typed("boolean");
        // Numbering is on by default here, while for read_text_file it has to be asked for.
        numbers.insert(QStringLiteral("default"), true);
        properties.insert(QStringLiteral("line_numbers"), numbers);
        required = QJsonArray{QStringLiteral("paths")};
        break;
    }
    case Operation::editTextFile: {
        properties.insert(QStringLiteral("old_text"), typed("string"));
        properties.insert(QStringLiteral("new_text"), typed("string"));
        properties.insert(QStringLiteral("replace_all"),
                          described("boolean", QStringLiteral("设为 true 时替换文件中所有匹配的 old_text；默认 false（仅唯一匹配时修改）。")));
        QJsonObject itemProperties;
        // Each hunk in edits reuses the three top-level properties, so they have to be inserted
        // before this loop: value() of a missing key is undefined, and inserting that leaves the
        // key out.
        for (const char* key : {"old_text", "new_text", "replace_all"})
            itemProperties.insert(QLatin1String(key), properties.value(QLatin1String(key)));
        QJsonObject item = typed("object");
        item.insert(QStringLiteral("properties"), itemProperties);
        // Inside a hunk both texts are required. At the top level only path is, because a call may
        // bring either one old_text/new_text pair or an edits array; the schema itself does not
        // insist on one of them.
        item.insert(QStringLiteral("required"), QJsonArray{QStringLiteral("old_text"), QStringLiteral("new_text")});
        item.insert(QStringLiteral("additionalProperties"), false);
        QJsonObject edits = typed("array");
        edits.insert(QStringLiteral("minItems"), 1);
        edits.insert(QStringLiteral("items"), item);
        properties.insert(QStringLiteral("edits"), edits);
        break;
    }
    case Operation::writeTextFile:
        properties.insert(QStringLiteral("content"), typed("string"));
        // No default is put in the schema because it depends on the access mode, as the
        // description tells the model.
        properties.insert(QStringLiteral("replace_existing"),
                          described("boolean", QStringLiteral("允许替换已有 UTF-8 文本。完全访问模式默认 true，其他模式默认 false。")));
        required.append(QStringLiteral("content"));
        break;
    case Operation::copyItem:
    case Operation::moveItem: {
        properties.insert(QStringLiteral("destination"),
                          described("string", QStringLiteral("复制或移动后的完整文件或目录路径。")));
        QJsonObject destinationBase = described("string", QStringLiteral("目标相对路径的起点，省略时与来源的 base 相同。"));
        destinationBase.insert(QStringLiteral("enum"), baseKeywords());
        properties.insert(QStringLiteral("destination_base"), destinationBase);
        // destination joins path as required, while destination_base may be left out.
        required.append(QStringLiteral("destination"));
        break;
    }
    }

    QJsonObject parameters = typed("object");
    parameters.insert(QStringLiteral("properties"), properties);
    parameters.insert(QStringLiteral("required"), required);
    // Argument names that are not listed above are outside the schema, so a property added to a
    // tool must be inserted in the switch to be usable.
    parameters.insert(QStringLiteral("additionalProperties"), false);

    QJsonObject function;
    function.insert(QStringLiteral("name"), rawValue(operation));
    function.insert(QStringLiteral("description"), description(operation));
    function.insert(QStringLiteral("parameters"), parameters);
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("function")}, {QStringLiteral("function"), function}};
}

}  // namespace

// The order of the result is that of allOperations(), and an operation missing from that list is
// not offered.
QList<QJsonObject> definitions()
{
    QList<QJsonObject> list;
    for (Operation operation : allOperations())
        list.append(schema(operation));
    return list;
}

}  // namespace LocalFiles
