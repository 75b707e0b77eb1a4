#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// How a Python project's tests run when no other build system is present,
// decided from the file system alone: pytest configuration, or the unittest
// start folder and file patterns. Nothing is run; failures count as absence.
struct PythonTestDiscovery {
    QString startDirectory;  // "tests" or "."
    QStringList patterns;    // "test*.py" then "*_test.py", whichever exist
    bool isPackage = false;  // the start folder holds a regular __init__.py

    // A regular pytest.ini (not a link), or a pyproject.toml line that names
    // pytest as a word before any "#".
    static bool usesPytest(const QString& folder);
    // The "tests" folder wins over the project folder; nothing when neither
    // holds a test file directly.
    static std::optional<PythonTestDiscovery> find(const QString& folder);

    // The unittest arguments after the interpreter for one pattern.
    QStringList arguments(const QString& pattern, bool forExecution) const;

    bool operator==(const PythonTestDiscovery&) const = default;
};
