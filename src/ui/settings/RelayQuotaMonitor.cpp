/*
 * Keeps one balance reading and gives out its amount only for a connection equal to the one it was
 * read for; setting an equal reading emits nothing.
 */
#include "ui/settings/RelayQuotaMonitor.h"

void RelayQuotaMonitor::setReading(std::optional<Reading> reading)
{
    if (reading == m_reading)
        return;
    m_reading = std::move(reading);
    emit readingChanged();
}

std::optional<QString> RelayQuotaMonitor::amount(const std::optional<APIConnection>& connection) const
{
    if (!connection || !connection->reportsKeyQuota.value_or(false) || !m_reading || !(m_reading->connection == *connection))
        return std::nullopt;
    return m_reading->amount;
}
