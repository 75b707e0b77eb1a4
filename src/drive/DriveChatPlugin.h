#pragma once

#include "base/Access.h"
#include "base/CancellationToken.h"

#include <QCoroTask>
#include <QJsonObject>
#include <functional>
#include <optional>

class DriveLibraryAccount;
class UserDefaults;

// The model's search_google_drive tool: offered while the account is
// connected and "Halvex.googleDrive.chatEnabled" is not false; asks for
// approval unless the turn has full access; never returns a result across a
// change of the account.
class DriveChatPlugin {
public:
    using Approve = std::function<QCoro::Task<>(QString action, QString target, QString icon)>;

    static inline const QString name = QStringLiteral("search_google_drive");
    static inline const QString enabledKey = QStringLiteral("Halvex.googleDrive.chatEnabled");

    DriveChatPlugin(DriveLibraryAccount& account, UserDefaults& defaults) : m_account(account), m_defaults(defaults) {}

    bool enabled() const;
    std::optional<QJsonObject> definitionIfEnabled() const;
    QCoro::Task<QString> perform(QJsonObject arguments, Access mode, Approve approve,
                                 CancellationToken cancel = CancellationToken::none()) const;

    static QJsonObject definition();

private:
    void checkConnection(const class QUuid& start, const CancellationToken& cancel) const;

    DriveLibraryAccount& m_account;
    UserDefaults& m_defaults;
};
