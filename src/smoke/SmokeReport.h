#pragma once

#include "smoke/SmokeScenario.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <exception>

namespace LiveStudioSmoke {

// The report of one run and its one writer. The driver fills values, raises
// accepted once the output folder is taken and sets passed at the end.
struct Report {
    QJsonObject values;
    QString outputDirectory;
    QString apiKey;          // masked wherever clean() is applied
    bool accepted = false;   // nothing is written before
    bool passed = false;

    // The connection's key, bearer tokens and secret keys, as "[已隐藏]".
    QString clean(const QString& text) const;
    // Writes report.json with "passed"; false when nothing was written
    // (not accepted, or the write failed: then the failure line is printed).
    bool save();
};

// Masking with a given key (an empty key masks only the patterns).
QString clean(const QString& text, const QString& apiKey);

// The report file's bytes: UTF-8, indented, members sorted by key, "/" as "\/".
QByteArray encodeReport(const QJsonObject& report);

// The entry's "passed" false and "error" the failure's message, else the
// general text of a failed scenario step.
void recordFailure(QJsonObject& entry, std::exception_ptr error);

// Runs one scenario body: a throw is recorded in its entry and lowers
// allPassed; either way the entry is filed under name in scenarios, and
// scenarios is stored again as the report's "scenarios".
QCoro::Task<> runScenario(ScenarioContext& context, QString name, ScenarioBody body, QJsonObject& scenarios,
                          bool& allPassed);

inline const QString hiddenText = QStringLiteral("[已隐藏]");
inline const QString stepFailureText = QStringLiteral("实测文件或窗口操作失败。");
inline const QString reportWriteFailureText = QStringLiteral("写入 report.json 失败。");

}  // namespace LiveStudioSmoke
