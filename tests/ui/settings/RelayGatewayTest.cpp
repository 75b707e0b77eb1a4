/*
 * Checks how a gateway's quota reply becomes one line of text. Three layers are tested: keyQuota
 * reads a JSON body, amount rounds and formats a decimal number with its unit, and query fetches
 * the body over HTTP from a local fake server and judges the status first. Failures arrive as
 * UserFacingError, whose message the tests compare in the same column as a successful text.
 */
#include "base/Async.h"
#include "base/Errors.h"
#include "provider/ConnectionError.h"
#include "support/FakeModelServer.h"
#include "ui/settings/RelayGateway.h"

#include <gtest/gtest.h>

namespace {

struct QuotaRow {
    const char* name;
    QByteArray body;
    QString expected;  // amount text, or the message of the error
    friend void PrintTo(const QuotaRow& row, std::ostream* out) { *out << row.name; }
};

class KeyQuota : public testing::TestWithParam<QuotaRow> {};

TEST_P(KeyQuota, ReadsTheRemainingAmount)
{
    QString got;
    try {
        got = relaygateway::keyQuota(GetParam().body);
    } catch (const UserFacingError& error) {
        got = error.message();
    }
    EXPECT_EQ(got, GetParam().expected);
}

// A "remaining" that is present decides even when null, so the balance beside it is not used.
// Strings must be plain decimals: "-0.5" passes, but "1,000", " 1" and "1e3" are refused. A unit
// that is not a string gives way to the default one, whereas an empty string is kept and leaves a
// trailing space. The number 0 in isValid marks the key as disabled, but the string "false" in
// is_active is ignored.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyQuota,
    testing::Values(
        QuotaRow{"NullRemainingWinsOverBalance", R"({"remaining":null,"balance":5})", "无法识别此接口返回的额度"},
        QuotaRow{"QuotaObjectString", R"({"quota":{"remaining":"3.5","unit":"USD"}})", "$3.50"},
        QuotaRow{"QuotaObjectTopUnit", R"({"quota":{"remaining":2},"unit":"credits"})", "2.00 credits"},
        QuotaRow{"NumericUnitIgnored", R"({"balance":10,"unit":3})", "10.00 单位"},
        QuotaRow{"Inactive", R"({"is_active":false,"remaining":10})", "此密钥已停用"},
        QuotaRow{"InvalidZero", R"({"isValid":0,"remaining":10})", "此密钥已停用"},
        QuotaRow{"ActiveAsStringIgnored", R"({"is_active":"false","remaining":10})", "10.00 单位"},
        QuotaRow{"GroupingComma", R"({"remaining":"1,000"})", "无法识别此接口返回的额度"},
        QuotaRow{"LeadingSpace", R"({"remaining":" 1"})", "无法识别此接口返回的额度"},
        QuotaRow{"Exponent", R"({"remaining":"1e3"})", "无法识别此接口返回的额度"},
        QuotaRow{"BooleanAmount", R"({"remaining":true})", "无法识别此接口返回的额度"},
        QuotaRow{"NegativeString", R"({"remaining":"-0.5"})", "-0.50 单位"},
        QuotaRow{"SubCentUSD", R"({"remaining":0.005,"unit":"USD"})", "$0.005"},
        QuotaRow{"LowerCaseUnit", R"({"remaining":12,"unit":"usd"})", "12.00 usd"},
        QuotaRow{"EmptyUnit", R"({"remaining":12,"unit":""})", "12.00 "},
        QuotaRow{"ArrayTopLevel", R"([1,2])", ConnectionError::invalidResponse().message()}),
    [](const auto& info) { return std::string(info.param.name); });

struct AmountRow {
    const char* name;
    // Kept as text so that the value reaches the parser exactly as written, without passing
    // through a double.
    QString number;
    QString unit;
    QString expected;
    friend void PrintTo(const AmountRow& row, std::ostream* out) { *out << row.name; }
};

class Amount : public testing::TestWithParam<AmountRow> {};

TEST_P(Amount, RoundsHalfToEvenOnDecimals)
{
    const auto value = DecimalAmount::parse(GetParam().number);
    // Stops the test here on a failed parse, since the value is dereferenced next.
    ASSERT_TRUE(value);
    EXPECT_EQ(relaygateway::amount(*value, GetParam().unit), GetParam().expected);
}

// Amounts get two decimals, but one below a cent keeps up to six without trailing zeros. So
// 0.0012345 lies halfway between 0.001234 and 0.001235 and goes to the even 0.001234, while
// 0.0000004 vanishes at six places and prints as 0.00. The sign follows the dollar symbol, as in
// $-3.50.
INSTANTIATE_TEST_SUITE_P(
    Rows, Amount,
    testing::Values(AmountRow{"Dollars", "12.3456", "USD", "$12.35"}, AmountRow{"Whole", "1500", "CNY", "1500.00 CNY"},
                    AmountRow{"SubCent", "0.004", "单位", "0.004 单位"}, AmountRow{"Zero", "0", "单位", "0.00 单位"},
                    AmountRow{"NegativeDollars", "-3.5", "USD", "$-3.50"},
                    AmountRow{"Tiny", "0.0000004", "单位", "0.00 单位"},
                    // 2.675 is 2.67499999… as a double; as written it is a tie that rounds to even.
                    AmountRow{"TieToEvenDown", "2.665", "USD", "$2.66"}, AmountRow{"TieToEvenUp", "2.675", "USD", "$2.68"},
                    AmountRow{"TieAboveHalf", "2.6651", "USD", "$2.67"}, AmountRow{"CarryIntoInteger", "9.995", "USD", "$10.00"},
                    AmountRow{"SubCentTie", "0.0012345", "USD", "$0.001234"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RelayGateway, JsonNumbersUseTheirShortestDecimalForm)
{
    // The double nearest to 2.675 is slightly smaller and would round to 2.67. Going through its
    // shortest decimal form restores the tie, which rounds to the even 2.68.
    const auto value = relaygateway::number(QJsonValue(2.675));
    ASSERT_TRUE(value);
    EXPECT_EQ(relaygateway::amount(*value, QStringLiteral("USD")), QStringLiteral("$2.68"));
    // Null and undefined give no number rather than zero, so a missing amount cannot pass for an
    // empty account.
    EXPECT_FALSE(relaygateway::number(QJsonValue()).has_value());
    EXPECT_FALSE(relaygateway::number(QJsonValue(QJsonValue::Undefined)).has_value());
}

struct StatusRow {
    const char* name;
    int status;
    QByteArray body;
    QString expected;
    friend void PrintTo(const StatusRow& row, std::ostream* out) { *out << row.name; }
};

class Query : public testing::TestWithParam<StatusRow> {};

TEST_P(Query, JudgesTheReply)
{
    // Each row gets its own server, so the request count below starts from zero.
    FakeModelServer server;
    server.route("/v1/usage", FakeResponse::text(GetParam().body, GetParam().status, "application/json"));
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.baseURL = server.baseUrl() + QStringLiteral("/v1");
    QString got;
    try {
        got = async::runBlocking(relaygateway::query(connection, QStringLiteral("sk-relay")));
    } catch (const UserFacingError& error) {
        got = error.message();
    }
    EXPECT_EQ(got, GetParam().expected);
    // Exactly one request also means that an error status is not retried.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().method, QByteArray("GET"));
    EXPECT_EQ(server.requests().first().header("authorization"), QByteArray("Bearer sk-relay"));
}

// Statuses 404 and 405 are read as a gateway without this feature and get their own text; 401 and
// 302 keep the general rejection error with their status.
INSTANTIATE_TEST_SUITE_P(
    Rows, Query,
    testing::Values(StatusRow{"Ok", 200, R"({"remaining":12.3456,"unit":"USD"})", "$12.35"},
                    StatusRow{"NotFound", 404, "{}", "该网关不支持额度查询"},
                    StatusRow{"NotAllowed", 405, "{}", "该网关不支持额度查询"},
                    StatusRow{"Unauthorized", 401, "{}", ConnectionError::rejected(401).message()},
                    StatusRow{"RedirectNotFollowed", 302, "", ConnectionError::rejected(302).message()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RelayGateway, EmptyKeySendsNoAuthorization)
{
    FakeModelServer server;
    server.route("/usage", FakeResponse::text(R"({"remaining":1})", 200, "application/json"));
    APIConnection connection;
    // The usage path is appended to the base address as it stands: without /v1 here, the request
    // goes to /usage.
    connection.baseURL = server.baseUrl();
    EXPECT_EQ(async::runBlocking(relaygateway::query(connection, QString())), QStringLiteral("1.00 单位"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().first().header("authorization").isEmpty());
}

}  // namespace
