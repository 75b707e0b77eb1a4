#include "platform/KeychainStatus.h"
#include "platform/SecretServiceKeychain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString service = QStringLiteral("com.halvex.desktop.api-key");
const QString account = QStringLiteral("6F1C2E1A-0C39-4B43-9E7D-1F6C9A4B2D10");

// Runs this test binary again, filtered to the current test, with mode set.
QProcess::ExitStatus rerun(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                           QByteArray* output, int* exitCode)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    *output = process.readAll();
    *exitCode = process.exitCode();
    return process.exitStatus();
}

QString currentFilter()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()));
}

TEST(SecretServiceKeychain, StoresReadsAndRemovesItemsInGnomeKeyring)
{
    if (qgetenv("TAMSEL_KEYRING_CHILD") == "keyring") {
        SecretServiceKeychain keychain;
        EXPECT_EQ(keychain.read(service, account), std::nullopt);
        keychain.write(service, account, "sk-one");
        EXPECT_EQ(keychain.read(service, account), QByteArray("sk-one"));
        keychain.write(service, account, "sk-two");
        EXPECT_EQ(keychain.read(service, account), QByteArray("sk-two"));
        EXPECT_EQ(keychain.read(QStringLiteral("com.halvex.desktop.mcp"), account), std::nullopt);
        keychain.remove(service, account);
        EXPECT_EQ(keychain.read(service, account), std::nullopt);
        keychain.remove(service, account);
        return;
    }
    const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (dbus.isEmpty() || daemon.isEmpty())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is missing";
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAMSEL_KEYRING_CHILD"), QStringLiteral("keyring"));
    environment.insert(QStringLiteral("PW"), QStringLiteral("test-password"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QByteArray output;
    int exitCode = -1;
    const auto status = rerun(dbus,
                              {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("printf %s \"$PW\" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec \"$0\" \"$1\""),
                               QCoreApplication::applicationFilePath(), currentFilter()},
                              environment, &output, &exitCode);
    EXPECT_EQ(status, QProcess::NormalExit);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// No usable collection at first (the keyring is not unlocked, no prompt can
// show): saving fails. Once the keyring is unlocked, the next save works
// without a restart.
TEST(SecretServiceKeychain, AKeyringUnlockedAfterStartIsUsed)
{
    if (qgetenv("TAMSEL_KEYRING_CHILD") == "later") {
        SecretServiceKeychain keychain;
        try {
            keychain.write(service, account, "sk-early");
            ADD_FAILURE() << "saved without a usable keyring";
        } catch (const KeychainFailure&) {
        }
        QProcess unlock;
        unlock.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                            QStringLiteral("printf %s \"$PW\" | gnome-keyring-daemon --replace --unlock "
                                                           "--components=secrets >/dev/null 2>&1")});
        ASSERT_TRUE(unlock.waitForFinished(30000));
        ASSERT_EQ(unlock.exitCode(), 0);
        // The new daemon takes the bus name as it starts.
        std::optional<QString> failure;
        for (int attempt = 0; attempt < 50; ++attempt) {
            try {
                keychain.write(service, account, "sk-later");
                failure.reset();
                break;
            } catch (const KeychainFailure& error) {
                failure = error.detail();
                QThread::msleep(100);
            }
        }
        ASSERT_FALSE(failure) << failure->toStdString();
        EXPECT_EQ(keychain.read(service, account), QByteArray("sk-later"));
        return;
    }
    const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (dbus.isEmpty() || daemon.isEmpty())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is missing";
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAMSEL_KEYRING_CHILD"), QStringLiteral("later"));
    environment.insert(QStringLiteral("PW"), QStringLiteral("test-password"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // No display: the keyring cannot ask for its password.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QByteArray output;
    int exitCode = -1;
    const auto status = rerun(dbus,
                              {QStringLiteral("--"), QCoreApplication::applicationFilePath(), currentFilter()},
                              environment, &output, &exitCode);
    EXPECT_EQ(status, QProcess::NormalExit);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(SecretServiceKeychain, WithoutASecretServiceEveryCallFailsAsUnavailable)
{
    if (qgetenv("TAMSEL_KEYRING_CHILD") == "absent") {
        SecretServiceKeychain keychain;
        for (int step = 0; step < 3; ++step) {
            try {
                if (step == 0)
                    keychain.read(service, account);
                else if (step == 1)
                    keychain.write(service, account, "sk");
                else
                    keychain.remove(service, account);
                ADD_FAILURE() << "step " << step << " did not fail";
            } catch (const KeychainFailure& failure) {
                EXPECT_EQ(failure.status(), keychainstatus::notAvailable) << failure.detail().toStdString();
            }
        }
        return;
    }
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAMSEL_KEYRING_CHILD"), QStringLiteral("absent"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"));
    environment.remove(QStringLiteral("DISPLAY"));
    QByteArray output;
    int exitCode = -1;
    rerun(QCoreApplication::applicationFilePath(), {currentFilter()}, environment, &output, &exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace
