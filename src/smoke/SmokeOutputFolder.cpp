/*
 * Guards a run's output folder: claimOutputFolder creates it and throws when a name from
 * outputNames already stands at its top level, so the results of an earlier run are not mixed with
 * new ones. A file that a run starts to write needs its name in that list, because a name left out
 * is not checked. Making the path absolute is a separate step that claimOutputFolder does not take
 * itself.
 */
#include "smoke/SmokeOutputFolder.h"

#include "smoke/SmokeFailure.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace LiveStudioSmoke {

const QStringList& outputNames()
{
    static const QStringList names{
        QStringLiteral("smoke_history.json"),        QStringLiteral("projects"),
        QStringLiteral("library"),                   QStringLiteral("demo_project"),
        QStringLiteral("report.json"),               QStringLiteral("pelican_generated.html"),
        QStringLiteral("01a_pelican_streaming.png"), QStringLiteral("01b_pelican_preview.png"),
        QStringLiteral("02_weather_multiturn.png"),  QStringLiteral("03_quick_qa.png"),
        QStringLiteral("04_project_edit.png"),       QStringLiteral("05_settings_center.png"),
        QStringLiteral("automation.json"),           QStringLiteral("chat-images"),
        QStringLiteral("fuzzy_result.png"),
    };
    return names;
}

QString standardised(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

void claimOutputFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        throw std::runtime_error("the output path is not a folder");
    if (!QDir().mkpath(folder))
        throw std::runtime_error("the output folder cannot be created");
    QDir dir(folder);
    if (!dir.isReadable())
        throw std::runtime_error("the output folder cannot be listed");
    // Hidden and system entries are listed as well, so an output name is found even as a broken
    // link. Unrelated files do not block the run.
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (outputNames().contains(entry))
            throw Failure(folderTakenText);
    }
}

}  // namespace LiveStudioSmoke
