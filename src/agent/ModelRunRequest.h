#pragma once

#include "base/Access.h"
#include "provider/ModelChoice.h"
#include "provider/ModelSession.h"
#include "provider/ReasoningPreferences.h"
#include "roles/records/GPTProfile.h"
#include "store/Message.h"
#include "studio/records/StudioCollaboration.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <memory>
#include <optional>

class WebLookupTools;

// Everything one agent turn is started with.
struct ModelRunRequest {
    ModelChoice choice;
    QString key;
    QList<Message> messages;  // the conversation, the new user message last
    QUuid conversation;
    std::optional<QString> directory;  // the bound working folder
    QStringList projectDirectories;
    Access mode = Access::ask;
    QSet<QUrl> admitted;  // addresses the user gave for this turn
    bool useBrowser = false;
    bool useTools = false;
    ReasoningPreferences preferences;
    std::optional<GPTProfile> groupRole;  // the role that speaks in a group turn
    std::optional<QString> chromeSession;  // the Chrome side-panel chat answered
    std::optional<ModelSession> modelSession;
    std::shared_ptr<WebLookupTools> lookupClient;  // none: the runner's own
    std::optional<StudioCollaboration> collaboration;
};
