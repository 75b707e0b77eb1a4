/*
 * Looks up the preview's factory by name in the web module at run time, so that callers need only
 * the abstract widget.
 */
#include "ui/inspector/InspectorPreview.h"

#include "ui/kit/WebModule.h"

namespace {

using MakePreview = InspectorPreview* (*)(const PreviewSandbox& sandbox, QWidget* parent);

}  // namespace

InspectorPreview* InspectorPreview::make(const PreviewSandbox& sandbox, QWidget* parent, QString* error)
{
    // The cast is unchecked: MakePreview has to match the signature of the function found under
    // this name.
    auto makePreview = reinterpret_cast<MakePreview>(webmodule::entry("tamselMakeInspectorPreview", error));
    return makePreview ? makePreview(sandbox, parent) : nullptr;
}
