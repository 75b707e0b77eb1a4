#pragma once

#include "roles/records/GPTProfile.h"

#include <QCoroTask>
#include <QDialog>
#include <QSet>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The sheet that starts a group chat: a name field, one checkbox per role
// and "创建群聊", enabled once a role is ticked. The members go to create in
// the order of the role list; a failure shows its message in red and keeps
// the sheet open with the choices. The sheet stores nothing itself.
class RoleGroupCreator : public QDialog {
    Q_OBJECT

public:
    using Create = std::function<QCoro::Task<>(QList<GPTProfile> members, QString name)>;

    RoleGroupCreator(QList<GPTProfile> roles, Create create, QWidget* parent = nullptr);

    QList<GPTProfile> chosenMembers() const;
    std::optional<QString> error() const { return m_error; }
    QPushButton* createButton() const { return m_create; }

private:
    void toggle(const QUuid& id, bool on);
    void submit();

    QList<GPTProfile> m_roles;
    Create m_createCall;
    QSet<QUuid> m_chosen;
    std::optional<QString> m_error;
    QLineEdit* m_name = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_create = nullptr;
    bool m_busy = false;
};
