#pragma once

#include "base/CancellationToken.h"
#include "base/SingleRequest.h"
#include "integrity/ExecutionIntegrityBenchmark.h"
#include "provider/ModelChoice.h"
#include "ui/kit/SkinPalette.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class Connections;
class QVBoxLayout;

// Runs the check-up of one connection and model: the key, then both probes.
using IntegrityProbeRunner = std::function<QCoro::Task<ExecutionIntegrityBenchmark::Report>(
    ModelChoice choice, Connections& connections, CancellationToken token)>;

namespace integrityprobes {
// The key from Connections::keyForRequest, no own session, 30 seconds.
QCoro::Task<ExecutionIntegrityBenchmark::Report> standard(ModelChoice choice, Connections& connections, CancellationToken token);
// The runner every check-up view uses; standard unless replaced.
IntegrityProbeRunner runner();
// Replaces it while the returned guard lives (an empty runner restores the standard one).
class Override {
public:
    explicit Override(IntegrityProbeRunner runner);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    IntegrityProbeRunner m_previous;
};
}  // namespace integrityprobes

// The small panel that starts, cancels and shows one check-up of a target.
class IntegrityCheckView : public QWidget {
    Q_OBJECT
public:
    enum class State { idle, running, finished, failed };

    IntegrityCheckView(ModelChoice choice, Connections& connections, SkinPalette ink, QWidget* parent = nullptr);
    ~IntegrityCheckView() override;

    void start();
    void cancel();

    State state() const;
    const ModelChoice& choice() const { return m_choice; }
    const std::optional<ExecutionIntegrityBenchmark::Report>& report() const { return m_report; }
    const std::optional<QString>& error() const { return m_error; }

signals:
    void stateChanged();

private:
    QCoro::Task<> check(CancellationToken token);
    void rebuild();
    QWidget* resultSection();

    IntegrityProbeRunner m_runProbes;
    SkinPalette m_ink;
    ModelChoice m_choice;
    Connections& m_connections;
    SingleRequest m_task;
    std::optional<ExecutionIntegrityBenchmark::Report> m_report;
    std::optional<QString> m_error;
    QVBoxLayout* m_column = nullptr;
};
