#pragma once

#include <QString>

// The call of the script check module (libtamsel_script_check.so); the
// module's tamselScriptCheckTable returns it.
struct ScriptCheckModuleTable {
    enum Status { compiles = 0, refused = 1, unavailable = 2 };

    // Compiles text as a function body; on refused, message holds the
    // engine's error (possibly empty).
    int (*compile)(const QString& text, QString& message) = nullptr;
};
