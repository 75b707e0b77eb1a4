#pragma once

#include "agent/calls/DeliveryHooks.h"
#include "base/RunContext.h"
#include "projects/ProjectAction.h"
#include "studio/StudioAutoVerifier.h"
#include "trace/ChatOperation.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class Workspace;

// The run loop's automatic check after a turn changed files: the project's
// tests when a project folder with a test entry is given, otherwise the local
// syntax checks of every changed file as the step "auto_verify". Main thread.
class StudioAutoCheck : public AutoVerifier {
public:
    struct ChangedFile {
        QString path;  // as the turn named it
        StudioAutoVerifier::File file;
    };

    struct Services {
        // The files a run's operations wrote or edited, in first-touched order;
        // default: the turn's changed files.
        std::function<QList<ChangedFile>(const QList<ChatOperation>& operations, const std::optional<QString>& directory)>
            changedFiles;
        // The approval card of the run; required for test runs in the ask mode.
        std::function<QCoro::Task<>(RunContext context, QString action, QString target, QString icon)> approve;
        // The folder's test commands; throws WorkspaceError without a test entry. Runs off the main thread.
        std::function<projectaction::CommandLines(const QString& folder)> testCommands;
    };

    static inline const QString approvalTitle = QStringLiteral("项目测试需要确认");
    static constexpr double kTestTimeout = 120;

    StudioAutoCheck(Workspace& workspace, Services services);

    QCoro::Task<std::optional<Failure>> check(RunContext context, std::optional<QString> directory,
                                              std::optional<QString> project) override;
    QString redacted(const QString& report) const override;

    // "自动验证页面与脚本" when every file is a page or SVG (or there is none), else "自动验证交付文件".
    static QString title(const QList<StudioAutoVerifier::File>& files);
    // The operation of the local check, before it begins.
    static ChatOperation operation(const QList<StudioAutoVerifier::File>& files);

private:
    QCoro::Task<std::optional<QString>> runTests(RunContext context, QString folder);
    QCoro::Task<std::optional<QString>> verifyFiles(RunContext context, QList<StudioAutoVerifier::File> files);

    Workspace& m_workspace;
    Services m_services;
};
