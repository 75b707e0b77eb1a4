/*
 * Polls the chosen connection's balance while the window content is visible and hands the result
 * to the monitor. Visibility switches the loop on and off; a changed choice or a newly learnt key
 * replaces it through restart, which cancels the old run before it launches another. A run works
 * on its own copy of the connection and its own token, so a superseded one ends at its next check
 * and leaves the reading to its successor.
 */
#include "ui/settings/AccountQuotaUpdates.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "ui/settings/RelayGateway.h"
#include "ui/settings/RelayQuotaMonitor.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

AccountQuotaUpdates::AccountQuotaUpdates(Connections& connections, ModelSelection& selection, RelayQuotaMonitor& monitor,
                                         QObject* parent)
    : QObject(parent), m_connections(connections), m_selection(selection), m_monitor(monitor)
{
    connect(&m_selection, &ModelSelection::changed, this, [this] {
        if (!m_shown)
            return;
        std::optional<APIConnection> identity;
        if (m_selection.choice())
            identity = m_selection.choice()->connection;
        // The outer optional is empty while no loop has been started, the inner one when it was
        // started without a choice. An equal record keeps the current loop and its timer, as when
        // another model of the same connection is picked.
        if (m_identity && *m_identity == identity)
            return;
        restart();
    });
    connect(&m_connections, &Connections::keysChanged, this, [this] {
        if (m_shown && m_waitingForKey)
            restart();
    });
}

AccountQuotaUpdates::~AccountQuotaUpdates()
{
    stop();
}

void AccountQuotaUpdates::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown)
        restart();
    else
        stop();
}

void AccountQuotaUpdates::follow(QWidget* content)
{
    content->installEventFilter(this);
    setShown(content->isVisible());
}

bool AccountQuotaUpdates::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show)
        setShown(true);
    else if (event->type() == QEvent::Hide)
        setShown(false);
    return QObject::eventFilter(watched, event);
}

// Leaves the monitor's last reading in place; the next run clears it on entry.
void AccountQuotaUpdates::stop()
{
    m_running.cancel();
    m_waitingForKey = false;
    m_identity.reset();
}

void AccountQuotaUpdates::restart()
{
    stop();
    std::optional<APIConnection> identity;
    if (m_selection.choice())
        identity = m_selection.choice()->connection;
    m_identity = identity;
    const CancellationToken token = m_running.restart();
    async::launch(run(identity, token));
}

QCoro::Task<> AccountQuotaUpdates::run(std::optional<APIConnection> connection, CancellationToken token)
{
    // The object can be destroyed during a wait, so self is tested before a member is touched
    // again.
    QPointer<AccountQuotaUpdates> self(this);
    m_monitor.setReading(std::nullopt);
    if (!connection || !connection->reportsKeyQuota.value_or(false))
        co_return;
    while (!token.isCancelled()) {
        // Never an unlock prompt: a locked keyring pauses the rounds until a
        // key is learnt (a send's unlock) or a later round finds it open.
        const std::optional<QString> key = co_await m_connections.keyIfOpen(*connection);
        if (!self || token.isCancelled())
            co_return;
        m_waitingForKey = !key;
        if (!key)
            m_monitor.setReading(std::nullopt);
        if (key) {
            std::optional<QString> amount;
            try {
                amount = co_await relaygateway::query(*connection, *key, token);
            } catch (...) {
                // A cancelled query lands here too; the token test below then keeps this run from
                // clearing a newer reading.
                amount.reset();
            }
            if (token.isCancelled() || !self)
                co_return;
            if (amount)
                m_monitor.setReading(RelayQuotaMonitor::Reading{*connection, *amount});
            else
                m_monitor.setReading(std::nullopt);
        }
        try {
            co_await async::sleep(std::chrono::milliseconds(intervalMs), token);
        } catch (const Cancelled&) {
            co_return;
        }
        if (!self)
            co_return;
    }
}
