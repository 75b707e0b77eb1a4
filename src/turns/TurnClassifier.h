#pragma once

#include "provider/ModelChoice.h"
#include "store/Conversation.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class Workspace;

// What a submitted text is, before the turn is built.
struct TurnClassification {
    std::optional<QString> commandPrefix;  // "/运行 " or "/run "
    std::optional<QJsonObject> pluginRequest;  // CatalogPlugin
    bool chromeDiagnosis = false;
    bool local = false;
    std::optional<QJsonObject> localAction;          // LocalChatAction as recognised
    QList<GPTProfile> addressedRoles;
    std::optional<QJsonObject> groupRequest;         // RoleGroupRequest
    std::optional<QJsonObject> batchCommand;         // BatchCommand
    bool editsSkin = false;    // a skin-edit scope other than the conversation
    bool designsSkin = false;  // asks for a new chat skin
    bool createsRole = false;  // asks to create a role
    bool steering = false;
    std::optional<QString> identityReply;
    bool rollCall = false;
    std::optional<GPTProfile> modelRole;  // the role whose preferred model applies
    std::optional<RoleModelPreference> rolePreference;
    std::optional<ModelChoice> model;
};

// What the classifier looks at.
struct TurnText {
    QString text;  // trimmed
    bool hasExtras = false;
    bool hasChips = false;
    bool priorAttachedText = false;
    int attachedImages = 0;    // image attachments plus prior images
    int attachedFiles = 0;     // every attachment plus prior images
    bool queue = false;
    bool dual = false;
    const Conversation* conversation = nullptr;  // the selected one
    bool isGroupChat() const { return conversation && conversation->groupMembers.has_value(); }
    const Message* lastMessage() const
    {
        return conversation && !conversation->messages.isEmpty() ? &conversation->messages.last() : nullptr;
    }
};

// Recognises the kind of a submitted text in a fixed order and runs the
// checks that refuse it. The recognisers that belong to other subsystems
// (plugin and Chrome requests, local actions, @-mentions, group and batch
// requests, skin and role requests, identity answers, roll calls, role model
// preferences) register at their stage; with none registered a stage
// recognises nothing.
class TurnClassifier {
public:
    enum class Stage {
        pluginRequest,
        chromeDiagnosis,
        localAction,
        addressedRoles,
        groupRequest,
        batchCommand,
        skinEdit,
        skinDesign,
        roleCreation,
        identity,
        rollCall,
        rolePreference,
    };
    using Recognizer = std::function<void(const TurnText&, TurnClassification&)>;

    explicit TurnClassifier(Workspace& workspace) : m_workspace(workspace) {}

    void add(Stage stage, Recognizer recognizer);

    // Steering depends on whether the selected conversation can be steered now.
    TurnClassification classify(const TurnText& text, bool canSteer) const;

    // The refusal checks in order. A failed one gives its notice, or an empty
    // text when the connection settings are to open instead.
    struct Refusal {
        QString notice;  // empty: open the connection settings
    };
    // partnerAvailable: whether a dual-draft turn finds a second model.
    std::optional<Refusal> check(const TurnText& text, const TurnClassification& classification,
                                 bool toolsEnabled, bool partnerAvailable) const;

    static std::optional<QString> commandPrefix(const QString& text);

private:
    void run(Stage stage, const TurnText& text, TurnClassification& classification) const;

    Workspace& m_workspace;
    QList<std::pair<Stage, Recognizer>> m_recognizers;
};
