#include "ui/kit/WebModule.h"

#include "platform/AppLayout.h"

#include <QLibrary>

namespace {

struct Module {
    QLibrary library;
    bool tried = false;
    bool ok = false;
};

// Loaded once; stays loaded for the life of the process, as its views may.
Module& module()
{
    static Module* made = new Module;
    if (!made->tried) {
        made->tried = true;
        made->library.setFileName(webmodule::path());
        // Every symbol bound now: a missing one fails the load, not a later call.
        made->library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        made->ok = made->library.load();
    }
    return *made;
}

}  // namespace

namespace webmodule {

QString path()
{
    return AppLayout::current().modulesFolder + QStringLiteral("/libtamsel_web_engine.so");
}

QFunctionPointer entry(const char* name, QString* error)
{
    Module& loaded = module();
    QFunctionPointer found = loaded.ok ? loaded.library.resolve(name) : nullptr;
    if (!found && error)
        *error = loaded.library.errorString();
    return found;
}

}  // namespace webmodule
