/*
 * Checks that keychainadvice::of turns a keychain status into the exact Chinese sentence shown to
 * the user. Each row pairs one status with its full expected text, and a single parameterized test
 * runs over the rows, so a change of wording fails here until the row is changed too.
 */
#include "platform/KeychainAdvice.h"
#include "platform/KeychainStatus.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct AdviceRow {
    const char* name;
    int status;
    const char* advice;
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing row by its name
// instead of its raw bytes.
void PrintTo(const AdviceRow& row, std::ostream* out)
{
    *out << row.name;
}

class KeychainAdvice : public ::testing::TestWithParam<AdviceRow> {};

// Each failure in Linux words with what to do; no status number shows.
TEST_P(KeychainAdvice, SaysWhatWentWrongAndWhatToDo)
{
    const AdviceRow& row = GetParam();
    const QString advice = keychainadvice::of(row.status);
    EXPECT_EQ(advice, QString::fromUtf8(row.advice));
    // For the unknown_code row this means that the advice may not contain "12345" anywhere.
    EXPECT_FALSE(advice.contains(QString::number(row.status)));
    EXPECT_FALSE(advice.contains(QStringLiteral("错误")));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, KeychainAdvice,
    ::testing::Values(
        AdviceRow{"locked", keychainstatus::interactionNotAllowed,
                  "钥匙串已锁定，请解锁系统钥匙串（例如 GNOME 的“登录”钥匙串）后重试。"},
        AdviceRow{"no_secret_service", keychainstatus::notAvailable,
                  "系统没有可用的 Secret Service 钥匙串，请安装并启动一个 Secret Service 钥匙串（例如 gnome-keyring）后重试。"},
        AdviceRow{"unlock_cancelled", keychainstatus::userCanceled, "解锁钥匙串的请求已取消，请解锁钥匙串后重试。"},
        AdviceRow{"refused", keychainstatus::authFailed,
                  "钥匙串拒绝了此操作，请确认 Secret Service 钥匙串（例如 gnome-keyring）正在运行并已解锁后重试。"},
        AdviceRow{"unknown_code", 12345,
                  "钥匙串拒绝了此操作，请确认 Secret Service 钥匙串（例如 gnome-keyring）正在运行并已解锁后重试。"},
        AdviceRow{"missing_item", keychainstatus::itemNotFound, "钥匙串中没有这一项。"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
