// The installed app started from the temporary DESTDIR under Xvfb, in a D-Bus
// session and throwaway home of its own: it opens its window with the class
// its desktop entry names, and finds the Chrome host and extension of its own
// layout when asked to connect Chrome (the build tree's program likewise finds
// those beside it).

#include "InstallTree.h"
#include "support/SessionHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class InstalledApp : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {"dbus-run-session", "gnome-keyring-daemon", "Xvfb", "xdotool", "xprop", "import"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) << program;
        ASSERT_TRUE(InstallTree::shared().installed()) << InstallTree::shared().failure().toStdString();
        ASSERT_TRUE(m_home.ready());
    }

    // What the run left running is ended before its home goes, and named in the row's record.
    void TearDown() override
    {
        const QStringList left = m_home.endLeftovers();
        if (!left.isEmpty())
            RecordProperty("ended", left.join(u' ').toStdString());
    }

    QString path(const QString& relative) const { return m_home.path(relative); }

    // Runs arguments (a program and its own) on an X server and D-Bus session of
    // their own, with the throwaway home filled with a model connection first.
    ProgramRun runInSession(const QStringList& arguments) const
    {
        const QProcessEnvironment environment = m_home.environment(QStringLiteral("install-password"));
        // The connection's address is never reached: nothing here asks the model.
        return runProgram(QStringLiteral("dbus-run-session"),
                          QStringList{QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral(TAMSEL_SMOKE_SESSION),
                                      QStringLiteral(TAMSEL_SMOKE_HOME), QStringLiteral("--port 9")} +
                              arguments,
                          environment, 240000);
    }

    SessionHome m_home;
};

TEST_F(InstalledApp, OpensItsWindowWithTheClassItsEntryNames)
{
    const QString picture = path(QStringLiteral("window.png"));
    const ProgramRun run = runInSession({QStringLiteral("sh"), QStringLiteral(TAMSEL_WINDOW_CHECK), picture,
                                         InstallTree::shared().path(QStringLiteral("bin/tamsel"))});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.describe();
    // The shell matches an X11 window to its entry by the class StartupWMClass names.
    const QString entry = QString::fromUtf8(
        readFile(InstallTree::shared().path(QStringLiteral("share/applications/" TAMSEL_APP_ID ".desktop"))));
    const QRegularExpressionMatch named =
        QRegularExpression(QStringLiteral("^StartupWMClass=(.+)$"), QRegularExpression::MultilineOption).match(entry);
    ASSERT_TRUE(named.hasMatch()) << entry.toStdString();
    EXPECT_TRUE(run.output.contains("WM_CLASS(STRING) = \"tamsel\", \"" + named.captured(1).toUtf8() + "\""))
        << run.describe();
    const QImage screen(picture);
    ASSERT_FALSE(screen.isNull()) << run.describe();
    EXPECT_GE(distinctColours(screen.convertToFormat(QImage::Format_ARGB32)), 16) << "the window drew nothing";
}

// Which program runs, from which tree, and what connecting Chrome must leave.
struct ConnectCase {
    const char* name;
    enum class Tree { installed, installedWithoutExtension, build } tree;
    bool manifestWritten;
};

void PrintTo(const ConnectCase& row, std::ostream* out)
{
    *out << row.name;
}

class InstalledAppConnect : public InstalledApp, public testing::WithParamInterface<ConnectCase> {
protected:
    QTemporaryDir m_copies{QFileInfo(InstallTree::shared().destdir()).absolutePath() + QStringLiteral("/copy-XXXXXX")};
};

TEST_P(InstalledAppConnect, WritesTheManifestOfItsOwnHost)
{
    const ConnectCase& row = GetParam();
    QString program;
    QString host;
    if (row.tree == ConnectCase::Tree::build) {
        program = QStringLiteral(TAMSEL_BUILD_PROGRAM);
        host = QFileInfo(program).absolutePath() + QStringLiteral("/TamselChromeHost");
    } else {
        QString prefix = InstallTree::shared().prefix();
        if (row.tree == ConnectCase::Tree::installedWithoutExtension) {
            // A copy of the installed tree without the extension folder: hard links,
            // so beside the tree, on its file system.
            ASSERT_TRUE(m_copies.isValid());
            const QString copy = m_copies.path() + QStringLiteral("/tree");
            const ProgramRun copied =
                runProgram(QStringLiteral("cp"), {QStringLiteral("-al"), InstallTree::shared().destdir(), copy});
            ASSERT_EQ(copied.exitCode, 0) << copied.describe();
            prefix = copy + QStringLiteral("/usr");
            ASSERT_TRUE(QDir(prefix + QStringLiteral("/share/tamsel/ChromeExtension")).removeRecursively());
        }
        program = prefix + QStringLiteral("/bin/tamsel");
        host = prefix + QStringLiteral("/lib/tamsel/TamselChromeHost");
    }
    const QString output = path(QStringLiteral("out"));
    const ProgramRun run =
        runInSession({program, QStringLiteral("--smoke-fuzzy"), output, QStringLiteral("连接 Chrome")});
    ASSERT_TRUE(run.finished) << run.describe();
    const QJsonObject report = QJsonDocument::fromJson(readFile(output + QStringLiteral("/report.json"))).object();
    ASSERT_FALSE(report.isEmpty()) << run.describe();
    // The connection's outcome is shown as the turn's reply.
    const QString reply = report.value(u"reply").toString();

    for (const char* browser : {"google-chrome", "chromium"}) {
        const QString manifestPath = path(QStringLiteral("config/%1/NativeMessagingHosts/com.tamsel.chrome.json")
                                              .arg(QString::fromLatin1(browser)));
        if (!row.manifestWritten) {
            EXPECT_FALSE(QFileInfo::exists(manifestPath)) << browser;
            continue;
        }
        const QJsonObject manifest = QJsonDocument::fromJson(readFile(manifestPath)).object();
        EXPECT_EQ(manifest.value(u"path").toString(), host) << browser << " " << run.describe();
        EXPECT_FALSE(manifest.value(u"allowed_origins").toArray().isEmpty()) << browser;
    }
    if (row.manifestWritten) {
        EXPECT_TRUE(QFileInfo(host).isExecutable()) << host.toStdString();
        EXPECT_TRUE(reply.contains(QStringLiteral("chrome://extensions/"))) << reply.toStdString();
    } else {
        EXPECT_EQ(reply, QStringLiteral("此版本未包含 Chrome 扩展，请安装完整的 Tamsel。")) << run.describe();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, InstalledAppConnect,
    testing::Values(ConnectCase{"installed", ConnectCase::Tree::installed, true},
                    ConnectCase{"installed_without_its_extension", ConnectCase::Tree::installedWithoutExtension, false},
                    ConnectCase{"build_tree", ConnectCase::Tree::build, true}),
    [](const testing::TestParamInfo<ConnectCase>& info) { return std::string(info.param.name); });

}  // namespace
