#pragma once

#include "base/CancellationToken.h"
#include "integrity/ExecutionIntegrityReceipt.h"
#include "provider/ModelChoice.h"
#include "provider/ModelSession.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <chrono>
#include <optional>

// The two-probe check-up of one connection and model: a logic probe answered
// without tools and a tool probe answered with exactly one call, both 51,
// under one time limit. Stores nothing and records into no run.
namespace ExecutionIntegrityBenchmark {

struct Probe {
    bool passed = false;
    ExecutionIntegrityReceipt receipt;
    std::optional<double> firstOutput;  // seconds from the probe's start
};

struct Report {
    Probe logic;
    Probe tools;
    double elapsed = 0;  // seconds, both probes

    // The worse status of the two probes' representative requests.
    ExecutionIntegrityReceipt::Status status() const;
};

// The logic probe's prompt and the tool probe's prompt and tool.
QString logicPrompt();
QString toolPrompt();
QJsonObject probeTool();
// Whether a reply holds exactly the one valid record_probe_result call with 51.
bool validCall(const QJsonObject& reply);

// Runs both probes one after the other against a timer of timeout on the
// continuous clock; whichever ends first decides, the other is cancelled.
// Throws the logic probe's error, the tool probe's wrapped one, the time-out
// message or Cancelled when token is cancelled.
QCoro::Task<Report> run(ModelChoice choice, QString key, std::optional<ModelSession> session,
                        std::chrono::milliseconds timeout, CancellationToken token = CancellationToken::none());

}  // namespace ExecutionIntegrityBenchmark
