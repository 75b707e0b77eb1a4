#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace LocalFiles {

// The nine local file tools, in the order their schemas are offered.
enum class Operation {
    createDirectory,
    listDirectory,
    readTextFile,
    readMultipleFiles,
    editTextFile,
    writeTextFile,
    copyItem,
    moveItem,
    trashItem,
};

const QList<Operation>& allOperations();
// The tool name, e.g. "read_text_file".
QString rawValue(Operation operation);
// Exact, case-sensitive match of a tool name.
std::optional<Operation> operationFromRawValue(const QString& name);
// Whether name is one of the nine tools.
bool handles(const QString& name);
// copy_item and move_item: the tools with a destination.
bool transfers(Operation operation);

// The approval card's action title; replacing matters for write_text_file only.
QString actionTitle(Operation operation, bool replacing);
QString iconName(Operation operation);

}  // namespace LocalFiles
