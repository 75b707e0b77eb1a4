#pragma once

#include "base/Errors.h"

// A tool's refusal addressed to the model (what to send instead): it goes
// back as the tool result and is not shown to the user as the run's progress.
// The user is shown userMessage(), which leaves the instructions for the
// model out.
class ModelRefusal : public WorkspaceError {
public:
    ModelRefusal(QString message, QString userMessage)
        : WorkspaceError(std::move(message)), m_userMessage(std::move(userMessage)) {}
    const QString& userMessage() const noexcept { return m_userMessage; }

private:
    QString m_userMessage;
};
