#pragma once

#include "platform/Accessibility.h"

#include <memory>

// Accessibility over AT-SPI2 (libatspi). Every call is a blocking D-Bus round
// trip on the main thread (libatspi dispatches its connections on the main
// loop's context); each message waits at most 350 ms for an answer.
class AtspiAccessibility : public Accessibility {
public:
    AtspiAccessibility();
    ~AtspiAccessibility() override;

    static AtspiAccessibility& shared();

    QCoro::Task<QList<AccessibleElement>> windows(qint64 pid) override;
    QCoro::Task<std::optional<AccessibleElement>> element(AccessibleRef ref) override;
    QCoro::Task<QList<AccessibleElement>> children(AccessibleRef ref, int max) override;
    QCoro::Task<QList<AccessibleRef>> ancestors(AccessibleRef ref, int max) override;
    QCoro::Task<int> press(AccessibleRef ref) override;
    QCoro::Task<int> setText(AccessibleRef ref, QString text) override;

    struct Worker;

private:
    std::unique_ptr<Worker> m_worker;
};
