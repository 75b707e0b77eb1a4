#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace LiveStudioSmoke {

// The live smoke run: a real workspace and main window over outputDirectory,
// driven through the four studio scenarios, or through one free prompt when
// fuzzyPrompt is given; screenshots and report.json go to the folder. True
// only when the folder was taken, the report written and the run passed.
// Never throws. Runs on the main thread while the event loop runs.
QCoro::Task<bool> run(QString outputDirectory, std::optional<QString> fuzzyPrompt);

}  // namespace LiveStudioSmoke
