/*
 * Checks how the content of a model reply becomes a typed value. RoleGroupLogic::decode takes the
 * text out of an optional code fence, parses it as JSON and hands it to the type's fromJson or to
 * a reader given by the caller. The table shows which wrappings are accepted, and that the refused
 * ones end in a single message for the user.
 */
#include "base/Errors.h"
#include "roles/records/RoleGroupLogic.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// The smallest type that decode<T> can build: it needs a static fromJson that takes an object. A
// missing or non-text action makes requireString throw, which decode must turn into the common
// message.
struct Decision {
    QString action;
    static Decision fromJson(const QJsonObject& o) { return {json::requireString(o, QStringLiteral("action"))}; }
};

struct DecodeCase {
    const char* name;
    QJsonValue content;  // undefined: no "content" key
    bool decodes;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class AnswerDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(AnswerDecoding, OneRuleOneMessage)
{
    const DecodeCase& c = GetParam();
    QJsonObject reply{{QStringLiteral("role"), QStringLiteral("assistant")}};
    // A missing key and a null value are separate rows: Undefined skips the insert, while Null is
    // stored under the key.
    if (!c.content.isUndefined())
        reply.insert(QStringLiteral("content"), c.content);
    try {
        const Decision decision = RoleGroupLogic::decode<Decision>(reply);
        // Reaching this line means decode did not throw, so a row that should be refused fails
        // here.
        EXPECT_TRUE(c.decodes);
        EXPECT_EQ(decision.action, QStringLiteral("chat"));
    } catch (const WorkspaceError& error) {
        EXPECT_FALSE(c.decodes);
        // The text is the same for a bad fence, broken JSON and a wrong field, so the user never
        // sees parser details.
        EXPECT_EQ(error.message(), QStringLiteral("模型返回的格式不完整，请重试。"));
    }
}

// An opening fence needs a line break before the object, so the one-line form is refused, but the
// closing fence may follow the object directly or after spaces. White space around the whole
// answer is dropped. Other text before the object or after the fence is refused rather than
// searched for JSON.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerDecoding,
    testing::Values(
        DecodeCase{"bareObject", QStringLiteral(R"({"action":"chat"})"), true},
        DecodeCase{"fencedJsonWithSpaceAround", QStringLiteral("  \n```json\n{\"action\":\"chat\"}\n```\n\t "), true},
        DecodeCase{"fencedWithoutTag", QStringLiteral("```\n{\"action\":\"chat\"}```"), true},
        DecodeCase{"spaceBeforeClosingFence", QStringLiteral("```json\n{\"action\":\"chat\"}\n  ```"), true},
        DecodeCase{"unknownKeysIgnored", QStringLiteral(R"({"action":"chat","why":1})"), true},
        DecodeCase{"oneLineFence", QStringLiteral("```{\"action\":\"chat\"}```"), false},
        DecodeCase{"remarkAfterFence", QStringLiteral("```json\n{\"action\":\"chat\"}\n```\n好的"), false},
        DecodeCase{"proseBeforeObject", QStringLiteral("结果如下：{\"action\":\"chat\"}"), false},
        DecodeCase{"onlyTheFence", QStringLiteral("```"), false},
        DecodeCase{"emptyFence", QStringLiteral("```\n```"), false},
        DecodeCase{"noContent", QJsonValue(QJsonValue::Undefined), false},
        DecodeCase{"contentAsParts", QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}}}, false},
        DecodeCase{"nullContent", QJsonValue(QJsonValue::Null), false},
        DecodeCase{"missingKey", QStringLiteral(R"({"act":"chat"})"), false},
        DecodeCase{"wrongKind", QStringLiteral(R"({"action":1})"), false},
        DecodeCase{"arrayInsteadOfObject", QStringLiteral(R"([{"action":"chat"}])"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST may share the fixture's name, because the table's tests are registered as
// Answers/AnswerDecoding.
TEST(AnswerDecoding, AListDecodesThroughItsOwnReader)
{
    const QJsonObject reply{{QStringLiteral("content"), QStringLiteral("```json\n[{\"action\":\"chat\"},{\"action\":\"x\"}]\n```")}};
    // With a reader of its own the caller decides which JSON kind is valid. The bare
    // decode<Decision> refuses an array, as the last table row shows, while this reader demands
    // one.
    const QList<Decision> decisions = RoleGroupLogic::decode(reply, [](const QJsonValue& value) {
        if (!value.isArray())
            throw JsonDecodeError(QStringLiteral("expected a list"));
        return json::decodeArray<Decision>(value.toArray(), [](const QJsonValue& element) {
            return Decision::fromJson(json::requireObjectValue(element));
        });
    });
    // The size has to be asserted first, because at(1) on a shorter list would stop the whole test
    // program.
    ASSERT_EQ(decisions.size(), 2);
    EXPECT_EQ(decisions.at(1).action, QStringLiteral("x"));
}

}  // namespace
