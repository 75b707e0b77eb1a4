// cmake --install --strip into a temporary DESTDIR: the layout, and the desktop entry
// and metainfo as the desktop's own validators read them.

#include "InstallTree.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <gtest/gtest.h>

#include <ostream>

namespace {

// The macro must expand to a string literal. The same id names the desktop entry, the metainfo and
// the icons, so a change to it moves all of those paths.
const QString appId = QStringLiteral(TAMSEL_APP_ID);

// An unreadable file looks the same as an empty one here, so callers need a separate check where
// the difference matters; the extension test compares the file lists first.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The keys of the entry's [Desktop Entry] group.
QMap<QString, QString> desktopEntry(const QString& path)
{
    QMap<QString, QString> keys;
    bool inGroup = false;
    for (const QByteArray& raw : readFile(path).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Every group header sets the flag anew, so keys of a later group, such as a desktop
        // action's own Name or Exec, don't overwrite those of the main group.
        if (line.startsWith(u'['))
            inGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inGroup && line.contains(u'=') && !line.startsWith(u'#'))
            keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return keys;
}

class InstalledLayout : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // tree's paths without checking again that the install worked.
        ASSERT_TRUE(tree().installed()) << tree().failure().toStdString();
    }
    static const InstallTree& tree() { return InstallTree::shared(); }
};

// One part of the layout: a path under the prefix and what must be there.
struct Part {
    const char* name;
    QString path;
    enum class Kind { program, file, folder, picture } kind;
    // A picture row must set this. An image that can't be loaded has the size 0x0, so a picture
    // left at the default would pass even when its file is missing.
    int pictureSize = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Part;
// failures then show the row's name instead of its raw bytes.
void PrintTo(const Part& row, std::ostream* out)
{
    *out << row.name;
}

// InstalledLayout already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class InstalledPart : public InstalledLayout, public testing::WithParamInterface<Part> {};

TEST_P(InstalledPart, IsInPlace)
{
    const Part& row = GetParam();
    // QFileInfo follows symbolic links, so a link to a suitable file or folder satisfies these
    // checks as well.
    const QFileInfo info(tree().path(row.path));
    switch (row.kind) {
    case Part::Kind::program:
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << row.path.toStdString();
        break;
    case Part::Kind::file:
        EXPECT_TRUE(info.isFile() && info.size() > 0) << row.path.toStdString();
        break;
    case Part::Kind::folder:
        EXPECT_TRUE(info.isDir()) << row.path.toStdString();
        break;
    case Part::Kind::picture: {
        const QImage picture(info.filePath());
        // For the SVG this is the default size the image reader gives it, 64x64 in the table; for
        // a PNG it is the stored pixel size, which must match the theme folder it lies in.
        EXPECT_EQ(picture.size(), QSize(row.pictureSize, row.pictureSize)) << row.path.toStdString();
        break;
    }
    }
}

// The row names become part of the test names, so they must be unique and use only letters, digits
// and underscores. A new program or module also belongs in InstallTree::programs(), which the
// strip test walks.
INSTANTIATE_TEST_SUITE_P(
    Parts, InstalledPart,
    testing::Values(
        Part{"app", QStringLiteral("bin/tamsel"), Part::Kind::program},
        Part{"chrome_host", QStringLiteral("lib/tamsel/TamselChromeHost"), Part::Kind::program},
        Part{"git_runner", QStringLiteral("lib/tamsel/TamselGitRunner"), Part::Kind::program},
        Part{"media_view_module", QStringLiteral("lib/tamsel/modules/libtamsel_media_view.so"), Part::Kind::file},
        Part{"text_recognition_module", QStringLiteral("lib/tamsel/modules/libtamsel_text_recognition.so"),
             Part::Kind::file},
        Part{"heic_module", QStringLiteral("lib/tamsel/modules/libtamsel_heic.so"), Part::Kind::file},
        Part{"web_engine_module", QStringLiteral("lib/tamsel/modules/libtamsel_web_engine.so"), Part::Kind::file},
        Part{"pdf_module", QStringLiteral("lib/tamsel/modules/libtamsel_pdf.so"), Part::Kind::file},
        Part{"speech_module", QStringLiteral("lib/tamsel/modules/libtamsel_speech.so"), Part::Kind::file},
        Part{"script_check_module", QStringLiteral("lib/tamsel/modules/libtamsel_script_check.so"), Part::Kind::file},
        Part{"secrets_module", QStringLiteral("lib/tamsel/modules/libtamsel_secrets.so"), Part::Kind::file},
        Part{"extension_manifest", QStringLiteral("share/tamsel/ChromeExtension/manifest.json"), Part::Kind::file},
        Part{"demo_page", QStringLiteral("share/tamsel/DemoPages/quote-1.html"), Part::Kind::file},
        Part{"desktop_entry", QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop"),
             Part::Kind::file},
        Part{"metainfo", QStringLiteral("share/metainfo/") + appId + QStringLiteral(".metainfo.xml"), Part::Kind::file},
        Part{"copyright", QStringLiteral("share/doc/tamsel/copyright"), Part::Kind::file},
        Part{"scalable_icon", QStringLiteral("share/icons/hicolor/scalable/apps/") + appId + QStringLiteral(".svg"),
             Part::Kind::picture, 64},
        Part{"icon_48", QStringLiteral("share/icons/hicolor/48x48/apps/") + appId + QStringLiteral(".png"),
             Part::Kind::picture, 48},
        Part{"icon_128", QStringLiteral("share/icons/hicolor/128x128/apps/") + appId + QStringLiteral(".png"),
             Part::Kind::picture, 128},
        Part{"icon_256", QStringLiteral("share/icons/hicolor/256x256/apps/") + appId + QStringLiteral(".png"),
             Part::Kind::picture, 256}),
    [](const testing::TestParamInfo<Part>& info) { return std::string(info.param.name); });

// cmake --install --strip, as the README installs: no program or module keeps
// its debug information or symbol table.
TEST_F(InstalledLayout, ProgramsAndModulesAreStripped)
{
    // The helper returns the reason as text, so a failed comparison prints which sections were
    // kept or why the file couldn't be read.
    for (const QString& program : InstallTree::programs())
        EXPECT_EQ(InstallTree::unstripped(tree().path(program)), QString()) << program.toStdString();
}

TEST_F(InstalledLayout, HoldsTheWholeExtensionFolderAsTheSourcesHaveIt)
{
    const QString source = QStringLiteral(TAMSEL_SOURCE_TREE "/resources/ChromeExtension");
    const QString installed = tree().path(QStringLiteral("share/tamsel/ChromeExtension"));
    const QStringList files = filesUnder(source);
    // With an empty source list, a wrong source path and a missing installed folder would agree
    // and the test would prove nothing.
    ASSERT_FALSE(files.isEmpty());
    // Comparing whole lists catches files that are missing and files that are extra; the loop
    // after it then compares the bytes.
    EXPECT_EQ(filesUnder(installed), files);
    for (const QString& file : files)
        EXPECT_EQ(readFile(installed + u'/' + file), readFile(source + u'/' + file)) << file.toStdString();
}

// The program starts without the web engine and Qt Quick: only the web module
// names them, and the program finds the module by its path, never on a search path.
TEST_F(InstalledLayout, LeavesTheWebEngineToItsModule)
{
    // Gives the dynamic section as text, which names direct dependencies only, not those of the
    // libraries it links. The lambda returns a value, so it uses EXPECT: ASSERT needs a function
    // returning void.
    const auto dynamic = [](const QString& file) {
        const ProgramRun run = runProgram(QStringLiteral("readelf"), {QStringLiteral("-d"), file});
        EXPECT_EQ(run.exitCode, 0) << run.describe();
        return QString::fromUtf8(run.output);
    };
    const QString program = dynamic(tree().path(QStringLiteral("bin/tamsel")));
    // A library known to be linked must appear first; otherwise empty output would satisfy every
    // "does not contain" check that follows.
    ASSERT_TRUE(program.contains(QStringLiteral("libQt6Widgets"))) << program.toStdString();
    // These are substring matches, so libQt6WebEngine also covers libQt6WebEngineCore and
    // libQt6WebEngineWidgets. The path tags are written in parentheses, as readelf prints them.
    for (const char* name : {"libQt6WebEngine", "libQt6Quick", "libtamsel_web_engine", "(RUNPATH)", "(RPATH)"})
        EXPECT_FALSE(program.contains(QLatin1String(name))) << name << "\n" << program.toStdString();
    const QString module = dynamic(tree().path(QStringLiteral("lib/tamsel/modules/libtamsel_web_engine.so")));
    for (const char* name : {"libQt6WebEngineWidgets", "libQt6WebEngineCore", "libQt6Quick"})
        EXPECT_TRUE(module.contains(QLatin1String(name))) << name << "\n" << module.toStdString();
}

// What the modules link, and the system's C libraries opened on first use,
// are loaded when first needed, never with the program.
TEST_F(InstalledLayout, TheProgramLinksNoLibraryOfItsModules)
{
    const ProgramRun dynamic = runProgram(QStringLiteral("readelf"), {QStringLiteral("-d"), tree().path(QStringLiteral("bin/tamsel"))});
    ASSERT_EQ(dynamic.exitCode, 0) << dynamic.describe();
    const QString needed = QString::fromUtf8(dynamic.output);
    ASSERT_TRUE(needed.contains(QStringLiteral("libQt6Widgets"))) << needed.toStdString();
    // readelf prints a dependency as "Shared library: [libgio-2.0.so.0]". The opening bracket ties
    // the match to the start of the name, and leaving out the version lets any release of the
    // library match.
    for (const char* library :
         {"libpoppler", "libQt6TextToSpeech", "libheif", "libtesseract", "libQt6Multimedia", "libQt6Qml", "libsecret",
          "libgio", "libgobject", "libatspi", "libxml2", "libvterm"})
        EXPECT_FALSE(needed.contains(QStringLiteral("[") + QString::fromLatin1(library))) << library;
}

TEST_F(InstalledLayout, PutsOnlyTheAppOnThePath)
{
    // The listing includes hidden files, links and subfolders, so a helper program installed here
    // by mistake would fail the test.
    EXPECT_EQ(filesUnder(tree().path(QStringLiteral("bin"))), QStringList{QStringLiteral("tamsel")});
}

TEST_F(InstalledLayout, EntryStartsTheInstalledProgramWithTheInstalledIcon)
{
    const QMap<QString, QString> entry =
        desktopEntry(tree().path(QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop")));
    // Exec may carry arguments or field codes: from "app %U" only "app" is kept.
    const QString program = entry.value(QStringLiteral("Exec")).section(u' ', 0, 0);
    // Without this stop an empty name would test the bin folder itself, and a folder with search
    // permission counts as executable.
    ASSERT_FALSE(program.isEmpty());
    EXPECT_TRUE(QFileInfo(tree().path(QStringLiteral("bin/") + program)).isExecutable()) << program.toStdString();
    // The entry gives an icon name, not a path; the icon theme resolves it to the files installed
    // under that same id.
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), appId);
    EXPECT_EQ(entry.value(QStringLiteral("StartupWMClass")), QStringLiteral("Tamsel"));
    for (const char* key : {"Name", "Name[zh_CN]", "Comment", "Comment[zh_CN]", "Categories"})
        EXPECT_FALSE(entry.value(QString::fromLatin1(key)).isEmpty()) << key;
}

TEST_F(InstalledLayout, MetainfoNamesTheEntryAndThisRelease)
{
    const QByteArray metainfo =
        readFile(tree().path(QStringLiteral("share/metainfo/") + appId + QStringLiteral(".metainfo.xml")));
    // These are plain byte searches, not XML parsing, so spacing and attribute order in the
    // metainfo must match exactly.
    EXPECT_TRUE(metainfo.contains("<id>" + appId.toUtf8() + "</id>"));
    EXPECT_TRUE(metainfo.contains("<launchable type=\"desktop-id\">" + appId.toUtf8() + ".desktop</launchable>"));
    // The closing quote is part of the match, so version 1.2 is not found in an entry for 1.20.
    EXPECT_TRUE(metainfo.contains("<release version=\"" TAMSEL_VERSION "\"")) << metainfo.toStdString();
}

// A desktop validator run over an installed file.
struct Validation {
    const char* name;
    const char* program;
    QStringList arguments;  // before the file
    QString file;           // under the prefix
};

void PrintTo(const Validation& row, std::ostream* out)
{
    *out << row.name;
}

class InstalledFileValidation : public InstalledLayout, public testing::WithParamInterface<Validation> {};

TEST_P(InstalledFileValidation, Passes)
{
    const Validation& row = GetParam();
    const ProgramRun run =
        runProgram(QString::fromLatin1(row.program), row.arguments + QStringList{tree().path(row.file)});
    // A validator that isn't installed, crashes or runs out of time stops here, apart from one
    // that ran and rejected the file.
    ASSERT_TRUE(run.finished) << row.program << " " << run.describe();
    EXPECT_EQ(run.exitCode, 0) << run.describe();
}

// The --no-net option keeps appstreamcli from checking links online, so the result doesn't depend
// on a connection.
INSTANTIATE_TEST_SUITE_P(
    Validators, InstalledFileValidation,
    testing::Values(Validation{"desktop_entry", "desktop-file-validate", {},
                               QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop")},
                    Validation{"metainfo", "appstreamcli", {QStringLiteral("validate"), QStringLiteral("--no-net")},
                               QStringLiteral("share/metainfo/") + appId + QStringLiteral(".metainfo.xml")}),
    [](const testing::TestParamInfo<Validation>& info) { return std::string(info.param.name); });

}  // namespace
