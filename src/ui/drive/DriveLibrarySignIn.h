#pragma once

#include "base/CancellationToken.h"
#include "base/SingleRequest.h"

#include <QCoroTask>
#include <QDialog>
#include <functional>
#include <optional>

class DriveLibraryAccount;
class QLabel;
class QPushButton;
class QWidget;

// The account sheet: sign in through the browser, switch accounts, or remove
// the connection. The account does the work; the sheet starts, cancels and
// reports it. A sign-in still running when the sheet closes is cancelled.
// Before signing in, the user's own desktop OAuth client file is chosen here
// and saved where the sign-in reads it.
class DriveLibrarySignIn : public QDialog {
    Q_OBJECT
public:
    explicit DriveLibrarySignIn(DriveLibraryAccount& account, QWidget* parent = nullptr);
    ~DriveLibrarySignIn() override;

    bool signingIn() const { return m_task.active(); }
    std::optional<QString> problem() const { return m_problem; }

    void done(int result) override;

private:
    void start(std::function<QCoro::Task<>(CancellationToken)> operation);
    void cancelTask();
    void confirmRemoval();
    void chooseClientFile();
    void useClientFile(const QString& path);
    void sync();

    DriveLibraryAccount& m_account;
    bool m_reconnecting = false;
    std::optional<QString> m_problem;
    SingleRequest m_task;
    QWidget* m_connectedPart = nullptr;
    QWidget* m_signInPart = nullptr;
    QPushButton* m_signIn = nullptr;
    QWidget* m_waiting = nullptr;
    QLabel* m_problemLabel = nullptr;
    QLabel* m_clientGuide = nullptr;
    QLabel* m_clientLabel = nullptr;
    QPushButton* m_clientButton = nullptr;
};
