#pragma once

#include "provider/APIConnection.h"

#include <QObject>
#include <QString>
#include <optional>

// The latest relay balance of the chosen connection; only the refresh loop
// (AccountQuotaUpdates) writes it. Main thread only.
class RelayQuotaMonitor : public QObject {
    Q_OBJECT
public:
    struct Reading {
        APIConnection connection;
        QString amount;
        bool operator==(const Reading&) const = default;
    };

    explicit RelayQuotaMonitor(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<Reading>& reading() const { return m_reading; }
    void setReading(std::optional<Reading> reading);
    // The amount for exactly this connection record when it reports its key quota.
    std::optional<QString> amount(const std::optional<APIConnection>& connection) const;

signals:
    void readingChanged();

private:
    std::optional<Reading> m_reading;
};
