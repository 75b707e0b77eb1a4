#pragma once

#include "support/FakeModelServer.h"

#include <QString>
#include <QThread>
#include <functional>

// A FakeModelServer on a thread of its own, so that it goes on sending while
// the main thread is held. The script enqueues its replies there, before the
// first request.
class FakeModelServerThread {
public:
    explicit FakeModelServerThread(const std::function<void(FakeModelServer&)>& script);
    ~FakeModelServerThread();
    FakeModelServerThread(const FakeModelServerThread&) = delete;
    FakeModelServerThread& operator=(const FakeModelServerThread&) = delete;

    QString baseUrl() const { return m_baseUrl; }
    quint16 port() const { return m_port; }

private:
    QThread m_thread;
    QObject* m_anchor;  // lives on m_thread
    FakeModelServer* m_server = nullptr;
    QString m_baseUrl;
    quint16 m_port = 0;
};
