/*
 * Fixes the JSON form and the printed reference of a selection anchor: the path is required, and
 * the line may be absent.
 */
#include "trace/CodeSelectionAnchor.h"

#include "base/Json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

TEST(CodeSelectionAnchorTest, ReferenceAndJsonForm)
{
    const CodeSelectionAnchor anchor{QStringLiteral("a.c"), 12, std::nullopt};
    // QJsonObject keeps its keys sorted, so "line" comes before "path". The unset third member
    // leaves no key.
    EXPECT_EQ(QJsonDocument(anchor.toJson()).toJson(QJsonDocument::Compact), QByteArray(R"({"line":12,"path":"a.c"})"));
    EXPECT_EQ(CodeSelectionAnchor::fromJson(anchor.toJson()), anchor);
    // A null line reads as unset, and the unknown key is ignored.
    const CodeSelectionAnchor bare =
        CodeSelectionAnchor::fromJson(QJsonDocument::fromJson(R"({"path":"x","line":null,"other":1})").object());
    EXPECT_EQ(bare, (CodeSelectionAnchor{QStringLiteral("x"), std::nullopt, std::nullopt}));
    EXPECT_THROW(CodeSelectionAnchor::fromJson(QJsonDocument::fromJson(R"({"line":3})").object()), JsonDecodeError);

    EXPECT_EQ((CodeSelectionAnchor{QStringLiteral("src/main.c"), 42, std::nullopt}).reference(),
              QStringLiteral("src/main.c:42"));
    EXPECT_EQ((CodeSelectionAnchor{QStringLiteral("src/main.c"), std::nullopt, std::nullopt}).reference(),
              QStringLiteral("src/main.c"));
    EXPECT_EQ((CodeSelectionAnchor{QStringLiteral("src/main.c"), 0, std::nullopt}).reference(),
              QStringLiteral("src/main.c:0"));
}

}  // namespace
