#pragma once

#include "provider/ConnectionDraft.h"

// Edits of a connection draft that keep its credentials tied to their origin.
namespace draftedits {

// Sets the URL; on a change of scheme, host or port clears key, quota flag,
// workspace id and priority host and returns true.
bool changeAddress(ConnectionDraft& draft, const QString& address);
// Adds (original empty) or renames a model and stores or drops its settings;
// false, draft unchanged, for an empty, multi-id or duplicate id or a lost original.
bool updateModel(ConnectionDraft& draft, const std::optional<QString>& original, const QString& id,
                 const ConnectionModelSettings& settings);
void setGatewayPriority(ConnectionDraft& draft, bool on);

}  // namespace draftedits
