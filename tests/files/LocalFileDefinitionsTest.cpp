/*
 * Checks the JSON tool definitions that LocalFiles::definitions() returns, without running a tool
 * or touching the disk. The first test walks the whole list and ties its order to the operation
 * enum; the second looks up single definitions by position and checks the schemas that differ.
 * Because of those fixed positions, reordering the tools affects both tests.
 */
#include "files/LocalFileDefinitions.h"
#include "files/LocalFileOperation.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// A missing key turns into an empty object at each toObject(), so a malformed definition shows up
// as a failed expectation further on.
QJsonObject parametersOf(const QJsonObject& definition)
{
    return definition.value(QStringLiteral("function")).toObject().value(QStringLiteral("parameters")).toObject();
}

QStringList required(const QJsonObject& parameters)
{
    QStringList names;
    for (const QJsonValue& name : parameters.value(QStringLiteral("required")).toArray())
        names.append(name.toString());
    return names;
}

}  // namespace

TEST(LocalFileDefinitions, OfferTheNineToolsInOrder)
{
    const QList<QJsonObject> definitions = LocalFiles::definitions();
    // Fatal on purpose: the loop at the end indexes names from 0 to 8 and needs nine entries.
    ASSERT_EQ(definitions.size(), 9);
    QStringList names;
    for (const QJsonObject& definition : definitions) {
        EXPECT_EQ(definition.value(QStringLiteral("type")).toString(), QStringLiteral("function"));
        const QJsonObject parameters = parametersOf(definition);
        EXPECT_EQ(parameters.value(QStringLiteral("type")).toString(), QStringLiteral("object"));
        // Compared as a QJsonValue because an absent key is Undefined, which is not equal to
        // false; toBool() would give false for both.
        EXPECT_EQ(parameters.value(QStringLiteral("additionalProperties")), QJsonValue(false));
        const QJsonObject base = parameters.value(QStringLiteral("properties")).toObject().value(QStringLiteral("base")).toObject();
        EXPECT_EQ(base.value(QStringLiteral("enum")).toArray().size(), 5);
        names.append(definition.value(QStringLiteral("function")).toObject().value(QStringLiteral("name")).toString());
    }
    EXPECT_EQ(names, (QStringList{"create_directory", "list_directory", "read_text_file", "read_multiple_files", "edit_text_file",
                                  "write_text_file", "copy_item", "move_item", "trash_item"}));
    // The n-th tool name must map to the n-th operation, so the definitions and allOperations()
    // have to be reordered together.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(LocalFiles::operationFromRawValue(names[i]), LocalFiles::allOperations()[i]);
    // Names are matched with their exact case.
    EXPECT_FALSE(LocalFiles::operationFromRawValue(QStringLiteral("Read_Text_File")));
}

TEST(LocalFileDefinitions, ShapeTheSpecialSchemas)
{
    const QList<QJsonObject> definitions = LocalFiles::definitions();
    // Index 3 is read_multiple_files, which takes a list under "paths" and must not offer the
    // single "path" as well.
    const QJsonObject multiple = parametersOf(definitions[3]);
    EXPECT_FALSE(multiple.value(QStringLiteral("properties")).toObject().contains(QStringLiteral("path")));
    EXPECT_EQ(required(multiple), QStringList{QStringLiteral("paths")});

    const QJsonObject edit = parametersOf(definitions[4]);
    // The edits list is optional for the tool as a whole, yet each entry in it needs both texts.
    EXPECT_EQ(required(edit), QStringList{QStringLiteral("path")});
    const QJsonObject properties = edit.value(QStringLiteral("properties")).toObject();
    const QJsonObject item = properties.value(QStringLiteral("edits")).toObject().value(QStringLiteral("items")).toObject();
    EXPECT_EQ(required(item), (QStringList{QStringLiteral("old_text"), QStringLiteral("new_text")}));
    const QJsonObject itemProperties = item.value(QStringLiteral("properties")).toObject();
    // QJsonObject::keys() returns sorted keys, so new_text comes before old_text here whatever
    // order the schema was built in. The required list above is an array and keeps its own order.
    EXPECT_EQ(itemProperties.keys(), (QStringList{QStringLiteral("new_text"), QStringLiteral("old_text"), QStringLiteral("replace_all")}));
    // The flag has to be described identically for the whole call and for a single edit.
    EXPECT_EQ(itemProperties.value(QStringLiteral("replace_all")), properties.value(QStringLiteral("replace_all")));

    EXPECT_EQ(required(parametersOf(definitions[5])), (QStringList{QStringLiteral("path"), QStringLiteral("content")}));
    EXPECT_EQ(required(parametersOf(definitions[6])), (QStringList{QStringLiteral("path"), QStringLiteral("destination")}));
    const QString trash = definitions[8].value(QStringLiteral("function")).toObject().value(QStringLiteral("description")).toString();
    EXPECT_FALSE(trash.contains(QStringLiteral("macOS")));
    EXPECT_FALSE(trash.contains(QStringLiteral("Finder")));
}
