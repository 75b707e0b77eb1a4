/*
 * Table-driven checks of how provider failures become messages for the user. The first group asks
 * a set of reasoning preferences whether an error body refuses one of the settings it requested,
 * and whether a retry on automatic is allowed. It also covers the notice shown when the service
 * tier that came back is not the fast one. The last test builds each kind of ConnectionError
 * through its factory and compares the text and three yes/no queries. The tests share no state,
 * and every expected message is matched in full, so any change of wording must be made here too.
 */
#include "provider/ConnectionError.h"
#include "provider/ReasoningPreferenceRejection.h"
#include "provider/ReasoningPreferences.h"

#include <QJsonDocument>
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using E = ReasoningEffort;

// One case for ReasoningPreferences::rejection. The row picks one of its two overloads, and its
// preferences say what the request had asked for.
struct RejectionRow {
    const char* name;
    ReasoningPreferences preferences;
    QByteArray body;  // JSON object, or raw bytes for the body form
    // Without a status the message leaves out its HTTP part, as in the stream row. A row with
    // bodyForm set must have a status, because the loop dereferences it.
    std::optional<int> status;
    bool bodyForm;
    const char* message;  // nullptr: no rejection
    // Compared only when message is set. Rows that expect no rejection leave it false, and it is
    // never read.
    bool fallback;
};

TEST(ReasoningRejection, RecognisesRefusedSettings)
{
    // The field name is in capitals here and lower case elsewhere, so matching has to ignore case.
    // Rows sharing this body differ only in preferences and status.
    const QByteArray effortError = R"({"error":{"message":"Unsupported value for REASONING_EFFORT"}})";
    // The same refusal permits the automatic fallback at 400 and 422, but not at 500 or without a
    // status. When fast mode is refused too, both texts are joined by a space, fast mode first,
    // and the fallback is off even at 400. A bare top-level message counts only with a status,
    // while one inside "error" counts without it.
    const RejectionRow rows[] = {
        {"nothing requested", {}, effortError, 400, false, nullptr, false},
        {"fast mode refused", {E::automatic, true}, R"({"error":{"message":"service_tier priority not allowed"}})", 400, false,
         "接口拒绝了快速模式（HTTP 400）。请检查账户的优先处理权限，或关闭快速模式后重试。", false},
        {"level refused at 400", {E::high}, effortError, 400, false, "接口拒绝了「高」思考强度（HTTP 400）。请改选服务商支持的档位或「自动」。", true},
        {"level refused at 500", {E::high}, effortError, 500, false, "接口拒绝了「高」思考强度（HTTP 500）。请改选服务商支持的档位或「自动」。", false},
        {"level refused in a stream", {E::high}, effortError, std::nullopt, false, "接口拒绝了「高」思考强度。请改选服务商支持的档位或「自动」。", false},
        {"both refused", {E::high, true}, R"({"error":"service tier and reasoning effort unsupported"})", 400, false,
         "接口拒绝了快速模式（HTTP 400）。请检查账户的优先处理权限，或关闭快速模式后重试。 接口拒绝了「高」思考强度（HTTP 400）。请改选服务商支持的档位或「自动」。",
         false},
        {"suppression refused as plain text", {E::automatic, false, true, true}, "parameter is unsupported", 422, true,
         "接口拒绝了「自动」思考强度（HTTP 422）。请改选服务商支持的档位或「自动」。", true},
        {"message only, no status", {E::high}, R"({"message":"thinking not available"})", std::nullopt, false, nullptr, false},
        {"message only, with status", {E::high}, R"({"message":"thinking not available"})", 400, false,
         "接口拒绝了「高」思考强度（HTTP 400）。请改选服务商支持的档位或「自动」。", true},
        {"detail is read", {E::low}, R"({"detail":{"loc":["thinking_budget"]}})", 422, false,
         "接口拒绝了「低」思考强度（HTTP 422）。请改选服务商支持的档位或「自动」。", true},
        {"unrelated error", {E::high}, R"({"error":{"message":"model overloaded"}})", 400, false, nullptr, false},
    };
    for (const auto& row : rows) {
        std::optional<ReasoningPreferenceRejection> rejection;
        // The body form takes raw bytes, so plain text can be judged. The other form gets a parsed
        // object, and text that is not JSON would reach it as an empty one.
        if (row.bodyForm)
            rejection = row.preferences.rejection(row.body, *row.status);
        else
            rejection = row.preferences.rejection(QJsonDocument::fromJson(row.body).object(), row.status);
        // A null message means nothing may be recognised. The loop moves on here because there is
        // no rejection to dereference below.
        if (!row.message) {
            EXPECT_FALSE(rejection.has_value()) << row.name;
            continue;
        }
        // ASSERT leaves the whole test, so the rows after a missing rejection do not run.
        ASSERT_TRUE(rejection.has_value()) << row.name;
        EXPECT_EQ(rejection->message(), QString::fromUtf8(row.message)) << row.name;
        EXPECT_EQ(rejection->permitsAutomaticFallback(), row.fallback) << row.name;
    }
}

TEST(ReasoningRejection, BodyFormJudgesOnlyTheFirst16KiB)
{
    const ReasoningPreferences high{E::high};
    // The opening text takes 21 bytes and the filler 17000, so the setting's name starts near byte
    // 17022, past the limit of 16384. Nothing may be recognised.
    QByteArray late = R"({"error":{"message":")" + QByteArray(17000, 'x') + R"( reasoning_effort"}})";
    EXPECT_FALSE(high.rejection(late, 400).has_value());
    // Here the name starts at byte 21, but the limit falls inside the filler. What is judged is
    // therefore not complete JSON, and the refusal must be found all the same.
    QByteArray cut = R"({"error":{"message":"reasoning_effort )" + QByteArray(17000, 'x') + R"("}})";
    ASSERT_TRUE(high.rejection(cut, 400).has_value());
}

TEST(ReasoningRejection, ServiceNotice)
{
    // Fast mode is requested, which serviceNotice needs before it reports anything.
    const ReasoningPreferences fast{E::automatic, true};
    // Both "priority" and "fast" count as the tier asked for, whatever their case, so there is
    // nothing to report.
    EXPECT_FALSE(fast.serviceNotice(QJsonObject{{"service_tier", "PRIORITY"}}));
    EXPECT_FALSE(fast.serviceNotice(QJsonObject{{"service_tier", "Fast"}}));
    // A tier that is not a string is ignored rather than shown.
    EXPECT_FALSE(fast.serviceNotice(QJsonObject{{"service_tier", 3}}));
    // Without a request for fast mode, a default tier is no surprise and gives no notice.
    EXPECT_FALSE(ReasoningPreferences{}.serviceNotice(QJsonObject{{"service_tier", "default"}}));
    // The tier is quoted with the server's own capitals, although it is compared without regard to
    // case.
    EXPECT_EQ(*fast.serviceNotice(QJsonObject{{"service_tier", "Default"}}), QStringLiteral("已请求快速模式，服务商本次实际返回的处理等级为 Default。"));
    // The quoted tier is cut to 40 characters, so 50 in give 40 out and a server cannot flood the
    // notice.
    EXPECT_EQ(*fast.serviceNotice(QJsonObject{{"service_tier", QString(50, QLatin1Char('t'))}}),
              QStringLiteral("已请求快速模式，服务商本次实际返回的处理等级为 ") + QString(40, QLatin1Char('t')) + QStringLiteral("。"));
}

// One ConnectionError with its full text and the expected answer of each query. The flags are
// independent: 504 is both transient and a timeout.
struct ErrorRow {
    const char* name;
    ConnectionError error;
    const char* message;
    bool transient;
    bool timeout;
    bool interrupted;
};

TEST(ConnectionErrors, MessagesAndQueries)
{
    // Transient does not mean every 5xx: 503, 504, 521 and 524 are, 500 is not. A 408 and the two
    // model timeouts count as timeouts without being transient. Keychain errors differ in their
    // opening sentence by factory, and in their advice by status.
    const ErrorRow rows[] = {
        {"401", ConnectionError::rejected(401), "模型接口返回 HTTP 401。请在「模型与连接」核对服务商地址和 API Key，再点「测试」。", false, false, false},
        {"402", ConnectionError::rejected(402), "模型接口返回账户余额或额度不足（HTTP 402）。请检查服务商余额，或在「模型与连接」中切换其他可用模型。", false, false, false},
        {"404", ConnectionError::rejected(404), "接口或模型不存在，请检查地址和模型 ID。", false, false, false},
        {"408", ConnectionError::rejected(408), "模型服务返回 HTTP 408，请求已超时。", false, true, false},
        {"503", ConnectionError::rejected(503), "模型服务暂时不可用（HTTP 503）。", true, false, false},
        {"504", ConnectionError::rejected(504), "模型网关等待上游响应超时（HTTP 504）。", true, true, false},
        {"521", ConnectionError::rejected(521), "接口请求失败（HTTP 521）。", true, false, false},
        {"524", ConnectionError::rejected(524), "HTTP 524：模型网关等待上游响应超时。", true, true, false},
        {"500", ConnectionError::rejected(500), "接口请求失败（HTTP 500）。", false, false, false},
        {"total deadline", ConnectionError::modelTimedOut(true), "本次模型请求已达到总等待时间。", false, true, false},
        {"idle", ConnectionError::modelTimedOut(false), "等待模型返回新数据时连接超时。", false, true, false},
        {"keychain read locked", ConnectionError::keychainRead(-25308),
         "无法读取钥匙串中此连接的 API Key。钥匙串已锁定，请解锁系统钥匙串（例如 GNOME 的“登录”钥匙串）后重试。", false, false, false},
        {"keychain write refused", ConnectionError::keychain(-25293),
         "无法更新钥匙串，API Key 未被保存或移除。钥匙串拒绝了此操作，请确认 Secret Service 钥匙串（例如 gnome-keyring）正在运行并已解锁后重试。",
         false, false, false},
        {"no secret service", ConnectionError::keychain(-25291),
         "无法更新钥匙串，API Key 未被保存或移除。系统没有可用的 Secret Service 钥匙串，请安装并启动一个 Secret Service 钥匙串（例如 gnome-keyring）后重试。",
         false, false, false},
        {"invalid url", ConnectionError::invalidURL(), "请输入有效的 HTTPS API 地址。本机接口支持 HTTP。", false, false, false},
        {"interrupted", ConnectionError::interruptedStream(), "模型回复在传输中断开。", false, false, true},
        {"length", ConnectionError::outputLengthLimit(), "本次生成达到模型的输出长度上限，回复中断。", false, false, true},
        {"arguments", ConnectionError::incompleteToolArguments(), "模型结束回复时，工具参数仍不完整。", false, false, true},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the row name tells which one
    // failed.
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.message(), QString::fromUtf8(row.message)) << row.name;
        EXPECT_EQ(row.error.isTransientGateway(), row.transient) << row.name;
        EXPECT_EQ(row.error.isTimeout(), row.timeout) << row.name;
        EXPECT_EQ(row.error.isInterruptedStream(), row.interrupted) << row.name;
    }
}

}  // namespace
