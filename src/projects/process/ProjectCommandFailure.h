#pragma once

#include "base/Errors.h"
#include "projects/process/ProjectResult.h"

// A project command that ended with a non-zero status. Its message is the
// title, "未成功。", a line break and the result's report.
class ProjectCommandFailure : public WorkspaceError {
public:
    ProjectCommandFailure(QString title, ProjectResult result)
        : WorkspaceError(title + QStringLiteral("未成功。\n") + result.report()),
          m_title(std::move(title)), m_result(std::move(result)) {}
    const QString& title() const noexcept { return m_title; }
    const ProjectResult& result() const noexcept { return m_result; }

private:
    QString m_title;
    ProjectResult m_result;
};
