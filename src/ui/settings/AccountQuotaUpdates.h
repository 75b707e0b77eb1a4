#pragma once

#include "base/CancellationToken.h"
#include "base/SingleRequest.h"
#include "provider/APIConnection.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

class Connections;
class ModelSelection;
class QWidget;
class RelayQuotaMonitor;

// The balance refresh loop of the main window: while shown, asks the chosen
// connection's gateway every 90 s and keeps the monitor's reading; a change of
// the chosen connection record restarts it. It never asks to unlock the
// keyring: while the key cannot be read without a prompt there is no reading,
// and a key learnt meanwhile starts the next round at once. Main thread only.
class AccountQuotaUpdates : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 intervalMs = 90'000;

    AccountQuotaUpdates(Connections& connections, ModelSelection& selection, RelayQuotaMonitor& monitor,
                        QObject* parent = nullptr);
    ~AccountQuotaUpdates() override;

    // The window's content appeared or went away.
    void setShown(bool shown);
    // Runs while content is shown: from now on its showing and hiding.
    void follow(QWidget* content);
    bool isRunning() const { return m_running.active(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restart();
    void stop();
    QCoro::Task<> run(std::optional<APIConnection> connection, CancellationToken token);

    Connections& m_connections;
    ModelSelection& m_selection;
    RelayQuotaMonitor& m_monitor;
    bool m_shown = false;
    // The last round found the keyring locked.
    bool m_waitingForKey = false;
    std::optional<std::optional<APIConnection>> m_identity;
    SingleRequest m_running;
};
