// The real program's smoke modes end to end: each test starts the fake
// provider, fills a throwaway home, and runs Tamsel on an X server and D-Bus
// session of its own.

#include "support/SessionHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

namespace {

const QString connectionName = QStringLiteral("Fake Relay");

// A file that cannot be opened reads as empty, just like a file with no content, so a test that
// compares two files must first check that one of them is not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A missing file, broken JSON or a top-level array all give an empty object. Its "passed" value is
// then undefined, which equals neither true nor false, so a run without a report fails both kinds
// of test.
QJsonObject readJson(const QString& path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

// Pixels of the fake page's background (#ff00aa): only the live preview draws it.
int pagePixels(const QImage& image)
{
    // The cast below reads four bytes per pixel, so the image must already be in a 32-bit format;
    // the caller converts it to ARGB32 first.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // The page colour is red 255, green 0, blue 170. The bounds accept red from 236, green
            // up to 29 and blue from 151 to 189, which leaves room for small rendering shifts
            // while pure magenta, with blue at 255, is rejected.
            if (qRed(p) > 235 && qGreen(p) < 30 && qBlue(p) > 150 && qBlue(p) < 190)
                ++count;
        }
    }
    return count;
}

// The exit code stays -1 when the session does not start, runs out of time or crashes, so it can
// be mistaken for neither the 0 nor the 1 that the tests expect.
struct Outcome {
    int exitCode = -1;
    QByteArray output;
};

struct Options {
    QStringList fakeArguments;
    // One string rather than a list, because it is joined to the port and reaches the session
    // script as a single argument.
    QString homeArguments;  // besides the port
    QStringList environment;  // NAME=value
};

// GoogleTest builds a new fixture for each test, so no home, fake server or port carries over from
// one test to the next.
class SmokeLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A machine without these tools skips the test instead of failing it; the skip also
        // returns from SetUp before the home is checked.
        for (const char* program : {"dbus-run-session", "gnome-keyring-daemon", "Xvfb"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                GTEST_SKIP() << program << " is missing";
        }
        ASSERT_TRUE(m_home.ready());
    }

    // Runs after failed assertions and skips as well. A fake that was never started is already in
    // the NotRunning state, so there is nothing to kill then.
    void TearDown() override
    {
        if (m_fake.state() != QProcess::NotRunning) {
            m_fake.kill();
            m_fake.waitForFinished(5000);
        }
    }

    QString path(const QString& relative) const { return m_home.path(relative); }
    QString output() const { return path(QStringLiteral("out")); }
    QString settingsFile() const { return path(QStringLiteral("config/halvex/com.halvex.desktop.conf")); }
    // Handed to the session through SMOKE_SETTINGS_COPY. The tests compare this copy with the
    // settings file once the run has ended.
    QString settingsCopy() const { return path(QStringLiteral("settings-before.conf")); }

    void startFake(const QStringList& arguments)
    {
        m_fake.setProgram(QStringLiteral(TAMSEL_FAKE_MODEL));
        m_fake.setArguments(arguments);
        m_fake.start();
        ASSERT_TRUE(m_fake.waitForStarted(10000));
        QByteArray line;
        // A read may return only part of the line, so chunks are collected until a newline
        // arrives. With 100 rounds of at most 100 ms each, the wait is limited to about ten
        // seconds.
        for (int i = 0; i < 100 && !line.contains('\n'); ++i) {
            m_fake.waitForReadyRead(100);
            line += m_fake.readAllStandardOutput();
        }
        // The collected text has to be the port and nothing else: "40123\n" gives 40123, while
        // text that is no number, or one above 65535, gives 0 and fails the check below.
        m_port = line.trimmed().toUShort();
        ASSERT_NE(m_port, 0) << line.toStdString();
    }

    // Starts the fake, builds the environment, then blocks until the whole session has ended.
    // Standard output goes back to the caller, and standard error is kept for errors().
    Outcome run(const QStringList& arguments, const Options& options = {})
    {
        // Has to come first, because the port it learns goes into the arguments for filling the
        // home.
        startFake(options.fakeArguments);
        QProcessEnvironment environment = m_home.environment(QStringLiteral("smoke-password"));
        environment.insert(QStringLiteral("SMOKE_SETTINGS_COPY"), settingsCopy());
        // Splits at the first equals sign only, so a value may contain more of them: "A=b=c" sets
        // A to "b=c". These pairs go in last and replace earlier variables of the same name.
        for (const QString& pair : options.environment)
            environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        // With port 40123 and "--no-key" this gives "--port 40123 --no-key"; without extra
        // arguments no trailing space is added.
        const QString home = QStringLiteral("--port ") + QString::number(m_port) +
                             (options.homeArguments.isEmpty() ? QString() : u' ' + options.homeArguments);
        QProcess process;
        process.setProcessEnvironment(environment);
        // Messages on standard error must stay out of the output, since several tests require
        // standard output to be empty.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // The bus lives only as long as the shell script it runs. The script receives the home
        // filler, that tool's arguments as one string, the program, and then the program's own
        // arguments, so their order must match what the script reads.
        process.start(QStringLiteral("dbus-run-session"),
                      QStringList{QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral(TAMSEL_SMOKE_SESSION),
                                  QStringLiteral(TAMSEL_SMOKE_HOME), home, QStringLiteral(TAMSEL_PROGRAM)} +
                          arguments);
        Outcome outcome;
        // The run may take up to 200 seconds. After that the process is killed and a non-fatal
        // failure is recorded, and the caller gets the untouched outcome with -1.
        if (!process.waitForStarted(10000) || !process.waitForFinished(200000)) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "the smoke run did not end: " << process.readAllStandardError().toStdString();
            return outcome;
        }
        // After a crash the process's own exit code means nothing, so -1 replaces it.
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.output = process.readAllStandardOutput();
        m_errors = process.readAllStandardError();
        return outcome;
    }

    // Keeps only the last 4000 bytes, where the reason for a failure is most likely to be, so that
    // a long log does not swamp the test message.
    QString errors() const { return QString::fromUtf8(m_errors.right(4000)); }

    // The assertion on a missing picture leaves only this helper, so the caller still goes on to
    // check its remaining captures.
    void expectCapture(const QString& name, QSize size) const
    {
        const QImage image(output() + u'/' + name);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_EQ(image.size(), size) << name.toStdString();
        // The right size alone would also pass for a window that was never painted, hence the
        // minimum number of different colours.
        EXPECT_GE(distinctColours(image.convertToFormat(QImage::Format_ARGB32)), 16)
            << name.toStdString() << " is one flat picture";
    }

    // Members are destroyed in reverse order, so the process object goes before the home.
    SessionHome m_home;
    QProcess m_fake;
    quint16 m_port = 0;
    QByteArray m_errors;
};

TEST_F(SmokeLive, StudioRunPassesEveryScenarioAndLeavesTheSettingsAlone)
{
    const Outcome outcome = run({QStringLiteral("--smoke-studio"), output()});
    const QJsonObject report = readJson(output() + QStringLiteral("/report.json"));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString() << errors().toStdString();
    EXPECT_TRUE(outcome.output.isEmpty()) << outcome.output.toStdString();
    EXPECT_EQ(report.value(u"passed"), QJsonValue(true)) << QJsonDocument(report).toJson().toStdString();
    const QJsonObject scenarios = report.value(u"scenarios").toObject();
    // QJsonObject returns its keys sorted, so this list has to stay alphabetical. Comparing it
    // whole catches a missing scenario as well as an extra one.
    EXPECT_EQ(scenarios.keys(), (QStringList{QStringLiteral("pelican"), QStringLiteral("project_edit_and_settings"),
                                             QStringLiteral("quick_qa"), QStringLiteral("weather_multiturn")}));
    for (const QString& name : scenarios.keys())
        EXPECT_EQ(scenarios.value(name).toObject().value(u"passed"), QJsonValue(true)) << name.toStdString();
    EXPECT_EQ(report.value(u"connection").toString(), connectionName);
    EXPECT_EQ(report.value(u"model").toString(), QStringLiteral("fake-model"));

    const QSize main(2560, 1600);
    for (const char* name : {"01a_pelican_streaming.png", "01b_pelican_preview.png", "02_weather_multiturn.png",
                             "03_quick_qa.png", "04_project_edit.png"})
        expectCapture(QString::fromLatin1(name), main);
    expectCapture(QStringLiteral("05_settings_center.png"), QSize(1720, 1160));
    // A painted window around an empty preview would pass the colour count, so the page's own
    // background is looked for as well.
    const QImage preview(output() + QStringLiteral("/01b_pelican_preview.png"));
    EXPECT_GE(pagePixels(preview.convertToFormat(QImage::Format_ARGB32)), 2000) << "no page in the live preview";
    EXPECT_TRUE(readFile(output() + QStringLiteral("/demo_project/card.html")).contains("Tamsel 极速工作台"));
    EXPECT_TRUE(readFile(output() + QStringLiteral("/pelican_generated.html")).contains("@keyframes"));

    const QByteArray before = readFile(settingsCopy());
    // Without this, two unreadable files would compare as equal and the check below would prove
    // nothing.
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(readFile(settingsFile()), before) << "the run changed the settings file";
}

TEST_F(SmokeLive, FuzzyRunPassesWithOneToolAndLeavesTheSettingsAlone)
{
    const Outcome outcome = run({QStringLiteral("--smoke-fuzzy"), output()});
    const QJsonObject report = readJson(output() + QStringLiteral("/report.json"));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString() << errors().toStdString();
    EXPECT_EQ(report.value(u"passed"), QJsonValue(true)) << QJsonDocument(report).toJson().toStdString();
    EXPECT_EQ(report.value(u"status").toString(), QStringLiteral("已完成"));
    // Compares the whole array, so a second tool or a repeated call fails the test too.
    EXPECT_EQ(report.value(u"ops").toArray(), QJsonArray{QStringLiteral("list_directory")});
    EXPECT_EQ(report.value(u"connection").toString(), connectionName);
    EXPECT_FALSE(report.value(u"reply").toString().isEmpty());
    expectCapture(QStringLiteral("fuzzy_result.png"), QSize(2560, 1600));
    const QByteArray before = readFile(settingsCopy());
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(readFile(settingsFile()), before) << "the run changed the settings file";
}

// A run that ends badly: exit status 1, and what it printed and recorded.
struct FailureRow {
    const char* name;
    QStringList arguments;  // after the mode and the output folder
    bool fuzzy = false;
    Options options;
    // Says what is at the output path before the run: nothing, a folder with an earlier report, or
    // a plain file.
    enum class Folder { fresh, holdsReport, isFile } folder = Folder::fresh;
    // Null means that standard output must be empty, not that it goes unchecked.
    const char* printed = nullptr;  // standard output holds it
    // Null leaves the report's error unchecked here.
    const char* error = nullptr;    // report.json's "error"
    // When set, the other scenarios must have passed and the report must have no top-level error.
    const char* failedScenario = nullptr;  // the one scenario that failed
};

// GoogleTest finds this by argument lookup; without it, a failing row would be printed as raw
// bytes.
void PrintTo(const FailureRow& row, std::ostream* out)
{
    *out << row.name;
}

class SmokeLiveFailure : public SmokeLive, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(SmokeLiveFailure, EndsWithStatusOneAndSaysWhy)
{
    const FailureRow& row = GetParam();
    const QByteArray earlier = "{\"passed\":true}";
    if (row.folder == FailureRow::Folder::holdsReport) {
        ASSERT_TRUE(QDir().mkpath(output()));
        // The file object closes at the end of this block, so its content is on disk before the
        // run starts.
        QFile file(output() + QStringLiteral("/report.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    } else if (row.folder == FailureRow::Folder::isFile) {
        QFile file(output());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a file");
    }
    const Outcome outcome =
        run(QStringList{row.fuzzy ? QStringLiteral("--smoke-fuzzy") : QStringLiteral("--smoke-studio"), output()} +
                row.arguments,
            row.options);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output.toStdString() << errors().toStdString();
    if (row.printed)
        EXPECT_TRUE(outcome.output.contains(row.printed)) << outcome.output.toStdString();
    else
        EXPECT_TRUE(outcome.output.isEmpty()) << outcome.output.toStdString();
    const QString reportPath = output() + QStringLiteral("/report.json");
    // Only a fresh folder goes on to the report checks. The other two cases end here, once it is
    // shown that the run left what was there unchanged.
    switch (row.folder) {
    case FailureRow::Folder::holdsReport:
        EXPECT_EQ(readFile(reportPath), earlier);
        // Hidden entries are listed too, so any file left beside the old report is noticed.
        EXPECT_EQ(QDir(output()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("report.json")});
        return;
    case FailureRow::Folder::isFile:
        EXPECT_EQ(readFile(output()), QByteArray("a file"));
        return;
    case FailureRow::Folder::fresh:
        break;
    }
    const QJsonObject report = readJson(reportPath);
    EXPECT_EQ(report.value(u"passed"), QJsonValue(false)) << QJsonDocument(report).toJson().toStdString();
    if (row.error)
        EXPECT_EQ(report.value(u"error").toString(), QString::fromUtf8(row.error));
    if (row.fuzzy) {
        EXPECT_EQ(report.value(u"status").toString(), QStringLiteral("失败"));
        EXPECT_TRUE(QFileInfo::exists(output() + QStringLiteral("/fuzzy_result.png")));
    }
    if (row.failedScenario) {
        const QJsonObject scenarios = report.value(u"scenarios").toObject();
        // Guards the loop below, which would pass without checking anything if the report held no
        // scenarios.
        EXPECT_EQ(scenarios.size(), 4);
        for (const QString& name : scenarios.keys()) {
            // For the weather_multiturn row, that scenario must have "passed" false and the other
            // three true.
            const bool failed = name == QString::fromLatin1(row.failedScenario);
            EXPECT_EQ(scenarios.value(name).toObject().value(u"passed"), QJsonValue(!failed)) << name.toStdString();
        }
        EXPECT_FALSE(report.contains(u"error"));
    }
}

// The braces fill the fields by position; inside Options they are the fake's arguments, the home's
// arguments and the environment. Row names become part of the test names, so they must be unique
// and use only letters, digits and underscores. The row asking for "fake relay" against a stored
// "Fake Relay" pins down that the connection name is matched by case.
INSTANTIATE_TEST_SUITE_P(
    Rows, SmokeLiveFailure,
    ::testing::Values(
        FailureRow{"refused_folder", {}, false, {}, FailureRow::Folder::holdsReport, "输出文件已存在，请指定新的实测目录。"},
        FailureRow{"file_as_folder", {}, false, {}, FailureRow::Folder::isFile, "实测初始化或截图失败。"},
        FailureRow{"no_key", {}, false, {{}, QStringLiteral("--no-key"), {}}, FailureRow::Folder::fresh,
                   "无法读取当前连接的 API 密钥。", "无法读取当前连接的 API 密钥。"},
        FailureRow{"connection_in_other_case", {}, true,
                   {{}, {}, {QStringLiteral("TAMSEL_SMOKE_CONNECTION=fake relay")}}, FailureRow::Folder::fresh,
                   nullptr, "实测连接不存在或没有已启用的模型：fake relay"},
        FailureRow{"no_weather_lookup", {}, false, {{QStringLiteral("--no-weather")}, {}, {}},
                   FailureRow::Folder::fresh, nullptr, nullptr, "weather_multiturn"}),
    [](const ::testing::TestParamInfo<FailureRow>& info) { return std::string(info.param.name); });

}  // namespace
