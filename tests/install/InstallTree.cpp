/*
 * Gives the install tests one installed tree per process, plus helpers that run programs, list
 * folders and inspect ELF files. The first call to InstallTree::shared() either adopts the tree
 * named in the environment or runs the CMake install into a temporary folder. Install errors are
 * not thrown but kept as text, so callers must check installed() before relying on a path. A
 * temporary tree is removed by a global test environment once the tests are done.
 */
#include "InstallTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

std::string ProgramRun::describe() const
{
    return (finished ? "exit status " + std::to_string(exitCode) : std::string("did not finish")) + "\n" +
           output.right(3000).toStdString() + "\n" + errors.right(3000).toStdString();
}

ProgramRun runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                      int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForStarted(20000)) {
        // Nothing ran, so there is no error output to show; Qt's own description takes its place,
        // and the exit code stays -1.
        run.errors = process.errorString().toUtf8();
        return run;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waiting again after the kill lets the process end, so that the output it wrote until
        // then can still be read below. The run stays marked as unfinished.
        process.waitForFinished(10000);
    } else {
        // A crashed program has ended too, but finished stays false for it, so callers must check
        // more than the exit code.
        run.finished = process.exitStatus() == QProcess::NormalExit;
        run.exitCode = process.exitCode();
    }
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    const QDir root(folder);
    // QDir::System makes broken symbolic links appear as well. The iteration order is unspecified,
    // hence the sort.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(root.relativeFilePath(it.next()));
    files.sort();
    return files;
}

namespace {

// Returns a reference to the pointer, so the constructor can set it and TearDown can clear it.
QTemporaryDir*& ownTree()
{
    static QTemporaryDir* tree = nullptr;
    return tree;
}

// The test program ends without running static destructors: the tree of its
// own goes when the tests are done.
class RemoveOwnTree : public testing::Environment {
public:
    void TearDown() override
    {
        // With an adopted tree the pointer is still null and the delete does nothing, so a tree
        // shared with other test programs is left alone.
        delete ownTree();
        ownTree() = nullptr;
    }
};

// Registered during static initialisation, before the tests run; GoogleTest takes ownership of the
// object.
[[maybe_unused]] testing::Environment* const removeOwnTree = testing::AddGlobalTestEnvironment(new RemoveOwnTree);

}  // namespace

const InstallTree& InstallTree::shared()
{
    static const InstallTree tree;
    return tree;
}

InstallTree::InstallTree()
{
    // Under ctest the tree the install.Tree fixture made; else one of our own.
    m_destdir = qEnvironmentVariable("TAMSEL_INSTALL_TREE");
    if (!m_destdir.isEmpty()) {
        if (!QFileInfo(prefix() + QStringLiteral("/bin/tamsel")).isFile())
            m_failure = QStringLiteral("no installed tree in ") + m_destdir;
        return;
    }
    ownTree() = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/tamsel-install-XXXXXX"));
    if (!ownTree()->isValid()) {
        m_failure = QStringLiteral("no temporary folder");
        return;
    }
    m_destdir = ownTree()->path();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // CMake puts DESTDIR in front of the prefix, so /usr lands in the folder that prefix()
    // returns.
    environment.insert(QStringLiteral("DESTDIR"), m_destdir);
    const ProgramRun run = runProgram(QStringLiteral(TAMSEL_CMAKE),
                                      {QStringLiteral("--install"), QStringLiteral(TAMSEL_BUILD_TREE),
                                       QStringLiteral("--prefix"), QStringLiteral("/usr"), QStringLiteral("--strip")},
                                      environment, 240000);
    if (!run.finished || run.exitCode != 0)
        m_failure = QString::fromStdString(run.describe());
}

QStringList InstallTree::files() const
{
    return filesUnder(prefix());
}

QStringList InstallTree::programs()
{
    return {QStringLiteral("bin/tamsel"),
            QStringLiteral("lib/tamsel/TamselChromeHost"),
            QStringLiteral("lib/tamsel/TamselGitRunner"),
            QStringLiteral("lib/tamsel/modules/libtamsel_media_view.so"),
            QStringLiteral("lib/tamsel/modules/libtamsel_text_recognition.so"),
            QStringLiteral("lib/tamsel/modules/libtamsel_heic.so"),
            QStringLiteral("lib/tamsel/modules/libtamsel_web_engine.so"),
            QStringLiteral("lib/tamsel/modules/libtamsel_pdf.so"),
            QStringLiteral("lib/tamsel/modules/libtamsel_speech.so"),
            QStringLiteral("lib/tamsel/modules/libtamsel_script_check.so"),
            QStringLiteral("lib/tamsel/modules/libtamsel_secrets.so")};
}

QString InstallTree::unstripped(const QString& file)
{
    const ProgramRun sections = runProgram(QStringLiteral("readelf"), {QStringLiteral("-S"), file});
    if (sections.exitCode != 0)
        return QString::fromStdString(sections.describe());
    // Without this check, a file lacking the listed sections because it holds no code would count
    // as stripped.
    if (!sections.output.contains(".text"))
        return QStringLiteral("no code");
    QStringList kept;
    for (const char* section : {".debug_info", ".debug_line", ".symtab"})
        if (sections.output.contains(section))
            kept.append(QString::fromLatin1(section));
    return kept.isEmpty() ? QString() : QStringLiteral("keeps ") + kept.join(QStringLiteral(", "));
}
