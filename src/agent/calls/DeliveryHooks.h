#pragma once

#include "base/RunContext.h"
#include "provider/ModelChoice.h"
#include "provider/ModelSession.h"
#include "studio/records/StudioCollaboration.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class StudioHarmonyCycle;
struct Run;

// The automatic project check after a turn that changed files. The turn
// lifecycle provides it; without one no check runs.
class AutoVerifier {
public:
    struct Failure {
        QStringList changedPaths;  // the turn's changed files, in their list order
        QString report;            // the output of the failed check
    };
    virtual ~AutoVerifier() = default;
    // Checks the run's changed files when it has some and its latest
    // verification is missing or outdated; project: the folder whose tests may
    // run, none for local page and script checks only. None when nothing
    // failed or nothing was to check; throws Cancelled when the run stops.
    virtual QCoro::Task<std::optional<Failure>> check(RunContext context, std::optional<QString> directory,
                                                      std::optional<QString> project) = 0;
    // The report with credentials masked, before it goes to the model.
    virtual QString redacted(const QString& report) const = 0;
};

// The partner review of the studio harmony modes. Without one the turn is a
// single-model turn and every reply that passes the checks is delivered.
class DeliveryReview {
public:
    struct Input {
        QString prompt;  // the request the turn answers
        QString answer;
        std::optional<QString> directory;
        bool canRepair = false;
        std::function<bool()> interrupted;  // steering messages wait
        StudioCollaboration plan;           // the turn's studio mode and partner
        ModelChoice creator;                // the model that runs the turn
        std::optional<ModelSession> session;
        StudioHarmonyCycle* cycle = nullptr;  // the turn's; shared with the loop's repair round
    };
    virtual ~DeliveryReview() = default;
    // The repair instruction, or none to deliver.
    virtual QCoro::Task<std::optional<QString>> review(RunContext context, Input input) = 0;
};
