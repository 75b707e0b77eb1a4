#pragma once

#include <QFunctionPointer>
#include <QString>

// The web views live in a module of their own (libtamsel_web_engine.so in
// lib/tamsel/modules) with the web engine and Qt Quick, loaded on the first
// browser page, live preview or HTML preview: the app's start loads neither.
// The module's entry points are plain functions looked up by name; each one
// is declared beside the app code that calls it. Main thread only.
namespace webmodule {

// The module's file, found from the running program's folder.
QString path();

// The entry called name, loading the module on the first call; null, with
// the loader's error in error, when the module or the entry is missing.
QFunctionPointer entry(const char* name, QString* error = nullptr);

}  // namespace webmodule
