#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What a finished helper program left.
struct ProgramRun {
    bool finished = false;  // ended by itself within the time given
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
    std::string describe() const;  // status and the end of both outputs, for a failure message
};

// Runs program to its end (killed after timeoutMs).
ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                      int timeoutMs = 120000);

// The build installed with cmake --install --strip under the prefix /usr into a DESTDIR:
// the one TAMSEL_INSTALL_TREE names (ctest's install.Tree fixture makes it once
// for every test), else a temporary one, once per test program.
class InstallTree {
public:
    static const InstallTree& shared();

    bool installed() const { return m_failure.isEmpty(); }
    const QString& failure() const { return m_failure; }
    const QString& destdir() const { return m_destdir; }
    QString prefix() const { return m_destdir + QStringLiteral("/usr"); }
    QString path(const QString& relative) const { return prefix() + u'/' + relative; }
    // Every file and symbolic link under the prefix, relative to it, sorted.
    QStringList files() const;
    // The programs and modules of the layout, relative to the prefix.
    static QStringList programs();
    // What keeps the ELF file from being stripped (its debug information or
    // symbol table), or why it could not be read; empty when it is stripped.
    static QString unstripped(const QString& file);

private:
    InstallTree();
    QString m_destdir;
    QString m_failure;
};

// The folder's files and symbolic links, relative to it, sorted.
QStringList filesUnder(const QString& folder);
