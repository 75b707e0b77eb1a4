#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <functional>

class DesktopView;
class QWidget;
class TurnLifecycle;
class Workspace;

namespace LiveStudioSmoke {

// What the run hands every scenario.
struct ScenarioContext {
    Workspace& workspace;
    QString outputDirectory;          // absolute, standardised
    QWidget* host = nullptr;          // the main window's host, what every main-window screenshot captures
    DesktopView* desktop = nullptr;   // the real view inside the host
    std::function<QString(const QString&)> clean;   // the report's masking
    QJsonObject* report = nullptr;    // the whole report
    TurnLifecycle* turns = nullptr;   // the composer's road: every turn is sent and stopped through it
};

// A scenario body fills its entry or throws; the run records the throw in the entry.
using ScenarioBody = std::function<QCoro::Task<void>(ScenarioContext&, QJsonObject& entry)>;

}  // namespace LiveStudioSmoke
