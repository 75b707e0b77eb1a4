/*
 * Ties each file operation to its tool name, approval title and icon. The switches have no
 * default, so a compiler that warns about unhandled enum values points at each one when an
 * operation is added. Lookup by name goes through allOperations() and rawValue instead of a second
 * table, so the two directions cannot disagree.
 */
#include "files/LocalFileOperation.h"

namespace LocalFiles {

// Built once and shared by reference. A new operation must be added here as well as to the enum:
// otherwise definitions() does not offer it and operationFromRawValue does not find its name.
const QList<Operation>& allOperations()
{
    static const QList<Operation> all = {Operation::createDirectory, Operation::listDirectory, Operation::readTextFile,
                                         Operation::readMultipleFiles, Operation::editTextFile, Operation::writeTextFile,
                                         Operation::copyItem, Operation::moveItem, Operation::trashItem};
    return all;
}

// These strings are the names in the schemas and the ones incoming names are compared with, so
// changing one changes both sides together.
QString rawValue(Operation operation)
{
    switch (operation) {
    case Operation::createDirectory: return QStringLiteral("create_directory");
    case Operation::listDirectory: return QStringLiteral("list_directory");
    case Operation::readTextFile: return QStringLiteral("read_text_file");
    case Operation::readMultipleFiles: return QStringLiteral("read_multiple_files");
    case Operation::editTextFile: return QStringLiteral("edit_text_file");
    case Operation::writeTextFile: return QStringLiteral("write_text_file");
    case Operation::copyItem: return QStringLiteral("copy_item");
    case Operation::moveItem: return QStringLiteral("move_item");
    case Operation::trashItem: return QStringLiteral("trash_item");
    }
    return {};
}

// A name that matches nothing, such as "Copy_Item" or an empty one, gives nullopt and does not
// throw.
std::optional<Operation> operationFromRawValue(const QString& name)
{
    for (Operation operation : allOperations()) {
        if (rawValue(operation) == name)
            return operation;
    }
    return std::nullopt;
}

bool handles(const QString& name)
{
    return operationFromRawValue(name).has_value();
}

bool transfers(Operation operation)
{
    return operation == Operation::copyItem || operation == Operation::moveItem;
}

// Both reading tools share one title, since the user approves the same thing: text handed to the
// model.
QString actionTitle(Operation operation, bool replacing)
{
    switch (operation) {
    case Operation::createDirectory: return QStringLiteral("创建文件夹");
    case Operation::listDirectory: return QStringLiteral("列出目录并交给模型");
    case Operation::readTextFile:
    case Operation::readMultipleFiles: return QStringLiteral("读取文本并交给模型");
    case Operation::editTextFile: return QStringLiteral("修改文件中的指定片段");
    case Operation::writeTextFile:
        // The wording warns that existing content may be replaced before the user agrees.
        return replacing ? QStringLiteral("写入文本（允许替换已有内容）") : QStringLiteral("新建文本文件");
    case Operation::copyItem: return QStringLiteral("复制文件或文件夹");
    case Operation::moveItem: return QStringLiteral("移动或重命名");
    case Operation::trashItem: return QStringLiteral("移至废纸篓");
    }
    return {};
}

// Returns a symbolic name and loads no image.
QString iconName(Operation operation)
{
    switch (operation) {
    case Operation::createDirectory: return QStringLiteral("folder.badge.plus");
    case Operation::listDirectory: return QStringLiteral("list.bullet");
    case Operation::readTextFile:
    case Operation::readMultipleFiles: return QStringLiteral("doc.text.magnifyingglass");
    case Operation::editTextFile: return QStringLiteral("pencil");
    case Operation::writeTextFile: return QStringLiteral("doc.badge.plus");
    case Operation::copyItem: return QStringLiteral("doc.on.doc");
    case Operation::moveItem: return QStringLiteral("folder");
    case Operation::trashItem: return QStringLiteral("trash");
    }
    return {};
}

}  // namespace LocalFiles
