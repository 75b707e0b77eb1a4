#pragma once

#include "tools/ToolFamily.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

// The fixed order of one request's tool list, from what the families offer.
namespace toolcatalogue {

struct LiveState {
    bool chromeManifestInstalled = false;
    bool browserPluginConnected = false;
};

// Whether a slot is offered at all for the request.
bool offers(ToolSlot slot, const ToolListRequest& request, const LiveState& state);

// The reduced list (save_text, then write_text_file; with a folder also
// edit_text_file; with a folder and renaming also move_item, in the file
// tools' order) or the full list in slot order, each slot keeping the
// order of its schemas.
QList<QJsonObject> build(const QList<SlottedSchema>& contributions, const ToolListRequest& request,
                         const LiveState& state);

// The function names of a tool list as sent.
QSet<QString> names(const QList<QJsonObject>& tools);

}  // namespace toolcatalogue
