#pragma once

#include <QObject>
#include <QList>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP end the application as its quit command does:
// the handler only writes the signal's number to a pipe, and the event loop
// reads it and calls QCoreApplication::quit(). One per process; the signals
// get their previous handling back when it is destroyed.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    static const QList<int>& handled();

    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

signals:
    // Before the quit, on the main thread.
    void received(int signal);

private:
    void drain();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};
