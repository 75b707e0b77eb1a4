// The Debian package scripts/package builds, read with dpkg-deb: its control
// fields, that it runs no maintainer scripts, and that it holds the installed
// layout with the programs stripped. Labelled "package": scripts/test leaves it
// out, scripts/test -L package runs it.

#include "InstallTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

namespace {

// The package is located once for the whole suite and its path kept in a static member, so the
// tests share one file and none of them may change it.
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
        // Exactly one match is accepted. With none, or with two versions side by side, s_package
        // stays empty and the reason is added to the errors of s_built.
        const QStringList built = QDir(folder).entryList({QStringLiteral("tamsel_*.deb")}, QDir::Files);
        if (built.size() == 1)
            s_package = folder + u'/' + built.first();
        else
            s_built.errors += "no single package in " + folder.toUtf8();
    }

    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may use s_package
        // unchecked. An empty path fails here too, since it names no file.
        ASSERT_TRUE(QFileInfo(s_package).isFile()) << s_built.describe();
    }

    // Puts the package path last, which suits actions such as --info and --contents. Tests that
    // unpack need a target folder after the path and call runProgram themselves.
    static ProgramRun dpkgDeb(const QStringList& arguments)
    {
        return runProgram(QStringLiteral("dpkg-deb"), arguments + QStringList{s_package});
    }

    // The value of a control field, continuation lines joined.
    static QString field(const QString& control, const QString& name)
    {
        // dpkg-deb --info indents the control fields by one space, and requiring that space right
        // before the name keeps Depends from matching inside Pre-Depends. The line " Depends: zsh,
        // git" gives "zsh, git". The name is used as pattern text, so it must hold no special
        // characters.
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
    // TAMSEL_VERSION is fixed when the test is compiled, so a package left from another version
    // fails here.
    EXPECT_EQ(field(control, QStringLiteral("Version")), QStringLiteral(TAMSEL_VERSION));
    const QStringList depends = field(control, QStringLiteral("Depends")).split(QStringLiteral(", "));
    // What the app starts by name, and libraries only dpkg-shlibdeps adds.
    for (const char* package : {"libqt6webenginecore6-bin", "zsh", "git", "bubblewrap", "antiword", "unrtf",
                                "tesseract-ocr-chi-sim", "tesseract-ocr-eng", "fonts-noto-cjk", "libglib2.0-0",
                                "libatspi2.0-0", "libxml2", "libvterm0"})
        EXPECT_TRUE(depends.contains(QString::fromLatin1(package))) << package << "\n" << control.toStdString();
    // These may carry a version condition: libc6 and "libc6 (>= 2.34)" match, libc6-dev does not.
    // The names in the loop above must equal a whole entry, which leaves no room for a version.
    for (const char* library : {"libqt6core6", "libqt6webenginecore6", "libsecret-1-0", "libtesseract5", "libc6"})
        EXPECT_TRUE(depends.indexOf(QRegularExpression(QStringLiteral("^") + QString::fromLatin1(library) +
                                                       QStringLiteral("( .*)?$"))) >= 0)
            << library << "\n" << control.toStdString();
}

// Maintainer scripts such as postinst are files in the package's control archive, so the test
// unpacks that archive and allows just two names in it. Other control files, conffiles for
// instance, fail it as well.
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
        // The split leaves an empty piece after the last line break. Folders, whose mode starts
        // with d, are skipped because only files are compared.
        if (line.isEmpty() || line.startsWith(u'd'))
            continue;
        // "-rwxr-xr-x root/root 123 2026-12-28 12:00 ./usr/bin/tamsel"
        const QString name = line.section(u' ', -1);
        EXPECT_TRUE(name.startsWith(QStringLiteral("./usr/"))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral(" root/root "))) << line.toStdString();
        // Programs have to be runnable by every user and writable by their owner alone.
        if (name == QStringLiteral("./usr/bin/tamsel") || name == QStringLiteral("./usr/lib/tamsel/TamselChromeHost") ||
            name == QStringLiteral("./usr/lib/tamsel/TamselGitRunner"))
            EXPECT_TRUE(line.startsWith(QStringLiteral("-rwxr-xr-x"))) << line.toStdString();
        // ./usr/bin/tamsel becomes bin/tamsel, relative to the prefix like the paths it is
        // compared with.
        files.append(name.mid(QStringLiteral("./usr/").size()));
    }
    // List equality depends on order, and the archive's own order need not be sorted.
    files.sort();
    EXPECT_EQ(files, InstallTree::shared().files());
}

// Debian's machine-readable copyright format: a header paragraph naming the
// format, then Files paragraphs, each with its copyright and a licence whose
// text is given in the paragraph or in a paragraph of its own.
TEST_F(Package, ShipsAMachineReadableCopyrightFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const ProgramRun unpacked = runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), s_package, folder.path()});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.describe();
    QFile file(folder.path() + QStringLiteral("/usr/share/doc/tamsel/copyright"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the package has no usr/share/doc/tamsel/copyright";
    const QString text = QString::fromUtf8(file.readAll());
    ASSERT_TRUE(text.endsWith(u'\n'));

    // Paragraphs of fields; a continuation line starts with a space.
    QList<QMap<QString, QString>> paragraphs;
    // current collects the open paragraph and last names the field a continuation line extends.
    // Both are cleared at a blank line, so a continuation can't reach back into the paragraph
    // before.
    QMap<QString, QString> current;
    QString last;
    for (const QString& line : text.split(u'\n')) {
        if (line.trimmed().isEmpty()) {
            if (!current.isEmpty())
                paragraphs.append(current);
            current.clear();
            last.clear();
            continue;
        }
        if (line.startsWith(u' ') || line.startsWith(u'\t')) {
            ASSERT_FALSE(last.isEmpty()) << "a continuation line without a field: " << line.toStdString();
            // Only one leading character is dropped, and the line break is kept: it later tells a
            // licence with its text from a bare licence name.
            current[last] += u'\n' + line.mid(1);
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        // indexOf gives -1 without a colon and 0 when the name before it is empty; both are
        // refused.
        ASSERT_GT(colon, 0) << "not a field: " << line.toStdString();
        last = line.left(colon);
        ASSERT_FALSE(current.contains(last)) << "field given twice: " << last.toStdString();
        current.insert(last, line.mid(colon + 1).trimmed());
    }
    if (!current.isEmpty())
        paragraphs.append(current);
    ASSERT_GE(paragraphs.size(), 2);
    EXPECT_EQ(paragraphs.first().value(QStringLiteral("Format")),
              QStringLiteral("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));
    EXPECT_EQ(paragraphs.first().value(QStringLiteral("Upstream-Name")), QStringLiteral("Tamsel"));

    QSet<QString> explained;  // licences whose text is given
    QStringList named;
    bool everything = false;
    // Index 0 is the header, which needs no licence of its own.
    for (qsizetype i = 1; i < paragraphs.size(); ++i) {
        const QMap<QString, QString>& paragraph = paragraphs[i];
        const QString licence = paragraph.value(QStringLiteral("License"));
        ASSERT_FALSE(licence.isEmpty()) << "paragraph " << i << " has no License";
        // If the first line is MIT and more lines follow, the name is MIT and its text counts as
        // given. A bare MIT needs its text from another paragraph.
        const QString name = licence.section(u'\n', 0, 0).trimmed();
        if (licence.contains(u'\n'))
            explained.insert(name);
        if (!paragraph.contains(QStringLiteral("Files")))
            continue;
        EXPECT_FALSE(paragraph.value(QStringLiteral("Copyright")).isEmpty()) << "paragraph " << i << " has no Copyright";
        named.append(name);
        everything = everything || paragraph.value(QStringLiteral("Files")).split(u' ').contains(QStringLiteral("*"));
    }
    EXPECT_TRUE(everything) << "no Files paragraph covers every file";
    // Checked after the loop because a licence text may stand below the Files paragraphs that name
    // it.
    for (const QString& name : named)
        EXPECT_TRUE(explained.contains(name)) << "the licence " << name.toStdString() << " has no text";
}

TEST_F(Package, ShipsStrippedPrograms)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const ProgramRun unpacked = runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), s_package, folder.path()});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.describe();
    // An empty result means that unstripped has nothing to report; otherwise its text appears in
    // the failure.
    for (const QString& program : InstallTree::programs())
        EXPECT_EQ(InstallTree::unstripped(folder.path() + QStringLiteral("/usr/") + program), QString())
            << program.toStdString();
}

}  // namespace
