#pragma once

#include <QObject>

// Tells the views when a screen reader starts or stops, so rows built before
// that can show or hide what they reveal only on hover. Main thread only.
class ScreenReaderWatch : public QObject {
    Q_OBJECT
public:
    static ScreenReaderWatch& shared();
    static bool running();

signals:
    void runningChanged(bool running);

private:
    ScreenReaderWatch();
    ~ScreenReaderWatch() override;
};
