// The Debian package scripts/package builds, read with dpkg-deb: its control
// fields, that it runs no maintainer scripts, and that it holds the installed
// layout with the programs stripped. Labelled "package": scripts/test leaves it
// out, scripts/test -L package runs it.

#include "InstallTree.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

namespace {

class Package : public testing::Test {
protected:
    // Under ctest the package the package.Build fixture made with scripts/package;
    // else scripts/package is run here.
    static void SetUpTestSuite()
    {
        QString folder = qEnvironmentVariable("TAMSEL_PACKAGE_FOLDER");
        if (folder.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("TAMSEL_BUILD_DIR"), QStringLiteral(TAMSEL_BUILD_TREE));
            s_built = runProgram(QStringLiteral("bash"), {QStringLiteral(TAMSEL_SOURCE_TREE "/scripts/package")},
                                 environment, 900000);
            folder = QStringLiteral(TAMSEL_BUILD_TREE "/package");
        }
        const QStringList built = QDir(folder).entryList({QStringLiteral("tamsel_*.deb")}, QDir::Files);
        if (built.size() == 1)
            s_package = folder + u'/' + built.first();
        else
            s_built.errors += "no single package in " + folder.toUtf8();
    }

    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(s_package).isFile()) << s_built.describe();
    }

    static ProgramRun dpkgDeb(const QStringList& arguments)
    {
        return runProgram(QStringLiteral("dpkg-deb"), arguments + QStringList{s_package});
    }

    // The value of a control field, continuation lines joined.
    static QString field(const QString& control, const QString& name)
    {
        const QRegularExpression pattern(QStringLiteral("^ ") + name + QStringLiteral(": (.*)$"),
                                         QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = pattern.match(control);
        return match.hasMatch() ? match.captured(1).trimmed() : QString();
    }

    static inline ProgramRun s_built;
    static inline QString s_package;
};

TEST_F(Package, ControlNamesThePackageAndItsDependencies)
{
    const ProgramRun info = dpkgDeb({QStringLiteral("--info")});
    ASSERT_EQ(info.exitCode, 0) << info.describe();
    const QString control = QString::fromUtf8(info.output);
    EXPECT_EQ(field(control, QStringLiteral("Package")), QStringLiteral("tamsel"));
    EXPECT_EQ(field(control, QStringLiteral("Version")), QStringLiteral(TAMSEL_VERSION));
    const QStringList depends = field(control, QStringLiteral("Depends")).split(QStringLiteral(", "));
    // What the app starts by name, and libraries only dpkg-shlibdeps adds.
    for (const char* package : {"libqt6webenginecore6-bin", "zsh", "git", "bubblewrap", "antiword", "unrtf",
                                "tesseract-ocr-chi-sim", "tesseract-ocr-eng", "fonts-noto-cjk", "libglib2.0-0",
                                "libatspi2.0-0", "libxml2", "libvterm0"})
        EXPECT_TRUE(depends.contains(QString::fromLatin1(package))) << package << "\n" << control.toStdString();
    for (const char* library : {"libqt6core6", "libqt6webenginecore6", "libsecret-1-0", "libtesseract5", "libc6"})
        EXPECT_TRUE(depends.indexOf(QRegularExpression(QStringLiteral("^") + QString::fromLatin1(library) +
                                                       QStringLiteral("( .*)?$"))) >= 0)
            << library << "\n" << control.toStdString();
}

TEST_F(Package, RunsNoMaintainerScripts)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString control = folder.path() + QStringLiteral("/control");
    const ProgramRun run = runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--control"), s_package, control});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    for (const QString& file : filesUnder(control))
        EXPECT_TRUE(file == QStringLiteral("control") || file == QStringLiteral("md5sums")) << file.toStdString();
}

TEST_F(Package, HoldsTheInstalledLayoutUnderUsr)
{
    ASSERT_TRUE(InstallTree::shared().installed()) << InstallTree::shared().failure().toStdString();
    const ProgramRun contents = dpkgDeb({QStringLiteral("--contents")});
    ASSERT_EQ(contents.exitCode, 0) << contents.describe();
    QStringList files;
    for (const QByteArray& raw : contents.output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.isEmpty() || line.startsWith(u'd'))
            continue;
        // "-rwxr-xr-x root/root 123 2026-12-28 12:00 ./usr/bin/tamsel"
        const QString name = line.section(u' ', -1);
        EXPECT_TRUE(name.startsWith(QStringLiteral("./usr/"))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral(" root/root "))) << line.toStdString();
        if (name == QStringLiteral("./usr/bin/tamsel") || name == QStringLiteral("./usr/lib/tamsel/TamselChromeHost"))
            EXPECT_TRUE(line.startsWith(QStringLiteral("-rwxr-xr-x"))) << line.toStdString();
        files.append(name.mid(QStringLiteral("./usr/").size()));
    }
    files.sort();
    EXPECT_EQ(files, InstallTree::shared().files());
}

TEST_F(Package, ShipsStrippedPrograms)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const ProgramRun unpacked = runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), s_package, folder.path()});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.describe();
    for (const char* program : {"usr/bin/tamsel", "usr/lib/tamsel/TamselChromeHost",
                                "usr/lib/tamsel/modules/libtamsel_media_view.so",
                                "usr/lib/tamsel/modules/libtamsel_text_recognition.so",
                                "usr/lib/tamsel/modules/libtamsel_heic.so",
                                "usr/lib/tamsel/modules/libtamsel_web_engine.so",
                                "usr/lib/tamsel/modules/libtamsel_pdf.so",
                                "usr/lib/tamsel/modules/libtamsel_speech.so",
                                "usr/lib/tamsel/modules/libtamsel_script_check.so",
                                "usr/lib/tamsel/modules/libtamsel_secrets.so"}) {
        const ProgramRun sections =
            runProgram(QStringLiteral("readelf"), {QStringLiteral("-S"), folder.path() + u'/' + QString::fromLatin1(program)});
        ASSERT_EQ(sections.exitCode, 0) << sections.describe();
        EXPECT_TRUE(sections.output.contains(".text")) << program;
        EXPECT_FALSE(sections.output.contains(".debug_info")) << program << " keeps its debug information";
        EXPECT_FALSE(sections.output.contains(".symtab")) << program << " keeps its symbol table";
    }
}

}  // namespace
