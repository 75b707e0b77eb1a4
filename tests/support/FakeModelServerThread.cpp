/*
 * Runs a FakeModelServer on its own thread, using an anchor object there to create and delete it.
 */
#include "support/FakeModelServerThread.h"

FakeModelServerThread::FakeModelServerThread(const std::function<void(FakeModelServer&)>& script) : m_anchor(new QObject)
{
    m_anchor->moveToThread(&m_thread);
    m_thread.start();
    // Blocks until the script has run and the address is stored, so the getters need no lock
    // afterwards.
    QMetaObject::invokeMethod(m_anchor, [&] {
        m_server = new FakeModelServer;
        script(*m_server);
        m_baseUrl = m_server->baseUrl();
        m_port = m_server->port();
    }, Qt::BlockingQueuedConnection);
}

FakeModelServerThread::~FakeModelServerThread()
{
    // The server's sockets and timers belong to this thread, so it is deleted there, before the
    // event loop quits.
    QMetaObject::invokeMethod(m_anchor, [this] {
        delete m_server;
        delete m_anchor;
    }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}
