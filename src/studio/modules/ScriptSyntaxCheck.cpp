// The script check module (libtamsel_script_check.so): the Qt script engine,
// loaded by StudioAutoVerifier at its first JavaScript check.
#include "studio/ScriptCheckModuleTable.h"

#include <QJSEngine>
#include <QJSValue>

namespace {

int compile(const QString& text, QString& message)
{
    QJSEngine engine;
    QJSValue constructor = engine.globalObject().property(QStringLiteral("Function"));
    if (!constructor.isCallable())
        return ScriptCheckModuleTable::unavailable;
    const QJSValue result = constructor.callAsConstructor({QJSValue(text)});
    if (!result.isError() && !engine.hasError())
        return ScriptCheckModuleTable::compiles;
    message = result.isError() ? result.toString() : engine.catchError().toString();
    return ScriptCheckModuleTable::refused;
}

const ScriptCheckModuleTable table{compile};

}  // namespace

extern "C" Q_DECL_EXPORT const ScriptCheckModuleTable* tamselScriptCheckTable()
{
    return &table;
}
