/*
 * Collects scenario results and writes them as the run's report. runScenario turns a throw from a
 * body into a failed entry, so that the caller can go on to the next scenario, and save() encodes
 * the values just as they stand. Masking is therefore the job of whoever inserts text, through
 * clean().
 */
#include "smoke/SmokeReport.h"

#include "base/AtomicFile.h"
#include "base/IcuRegex.h"
#include "smoke/SmokeFailure.h"

#include <QDir>
#include <QJsonDocument>
#include <cstdio>

namespace LiveStudioSmoke {

namespace {

// A bearer token, or a secret key of at least eight characters after its prefix.
const QString tokenPattern = QStringLiteral(R"(\bbearer\s+[\w.+/=\-]+|\bsk-[\w\-]{8,})");

void printLine(const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

}  // namespace

QString clean(const QString& text, const QString& apiKey)
{
    QString masked = text;
    // QString::replace with an empty search string would put the mask around every character,
    // hence the test.
    if (!apiKey.isEmpty())
        masked.replace(apiKey, hiddenText, Qt::CaseSensitive);
    const IcuRegex* tokens = IcuRegex::cached(tokenPattern, IcuRegex::CaseInsensitive);
    return tokens ? tokens->replaceAll(masked, hiddenText) : masked;
}

QString Report::clean(const QString& text) const
{
    return LiveStudioSmoke::clean(text, apiKey);
}

QByteArray encodeReport(const QJsonObject& report)
{
    // A slash only ever stands inside a string, and no UTF-8 sequence holds its byte.
    QByteArray bytes = QJsonDocument(report).toJson(QJsonDocument::Indented);
    while (bytes.endsWith('\n'))
        bytes.chop(1);
    return bytes.replace("/", "\\/");
}

bool Report::save()
{
    if (!accepted)
        return false;
    values.insert(QStringLiteral("passed"), passed);
    try {
        atomicfile::write(QDir(outputDirectory).filePath(QStringLiteral("report.json")), encodeReport(values));
    } catch (...) {
        printLine(reportWriteFailureText);
        return false;
    }
    return passed;
}

void recordFailure(QJsonObject& entry, std::exception_ptr error)
{
    QString message = stepFailureText;
    // An exception_ptr does not show its type, so the exception is thrown again to sort it. Only a
    // Failure brings its own message; anything else keeps the general text.
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        message = failure.message;
    } catch (...) {
    }
    entry.insert(QStringLiteral("passed"), false);
    entry.insert(QStringLiteral("error"), message);
}

QCoro::Task<> runScenario(ScenarioContext& context, QString name, ScenarioBody body, QJsonObject& scenarios,
                          bool& allPassed)
{
    QJsonObject entry;
    std::exception_ptr error;
    try {
        co_await body(context, entry);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        recordFailure(entry, error);
        allPassed = false;
    }
    scenarios.insert(name, entry);
    // QJsonObject is a value: the report holds its own copy, which later inserts into scenarios do
    // not reach, so the whole object is stored again after each scenario.
    if (context.report)
        context.report->insert(QStringLiteral("scenarios"), scenarios);
}

}  // namespace LiveStudioSmoke
