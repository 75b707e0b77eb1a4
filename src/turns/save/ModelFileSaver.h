#pragma once

#include "base/Access.h"
#include "base/RunContext.h"
#include "turns/save/OutputContent.h"
#include "turns/save/SavedOutput.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class SavePanel;
class ToolHost;

// Saves the files a model delivers: checks the name, picks the folder (the
// working folder, the conversation's artifact folder, Downloads, or the save
// panel), asks where the access mode wants it, writes atomically without
// ever overwriting in a fresh location, updates the run's code preview and
// records the delivered file. Main thread only.
class ModelFileSaver {
public:
    struct Services {
        SavePanel* panel = nullptr;  // none: a save that needs the panel ends as cancelled
        // The Downloads folder of full-access saves; default: the user's, when it exists.
        std::function<std::optional<QString>()> downloadsFolder;
        // The bytes of a workbook or document; none: such files cannot be built.
        std::function<QByteArray(const OutputContent&)> officeFile;
    };

    ModelFileSaver(ToolHost& host, Services services);

    bool buildsOfficeFiles() const { return bool(m_services.officeFile); }

    // name: the bare file name; directory: the turn's working folder.
    QCoro::Task<SavedOutput> save(RunContext context, QString name, OutputContent content,
                                  std::optional<QString> directory, Access mode, QUuid conversation, bool uniqueName);

    static inline const QString icon = QStringLiteral("doc.badge.plus");

private:
    QCoro::Task<QString> chooseInPanel(RunContext context, QString name);
    QString artifactFolder(const QUuid& conversation) const;
    std::optional<QString> downloads() const;
    QByteArray bytes(const OutputContent& content) const;
    void recordWrite(const RunContext& context, const QString& path, const OutputContent& content,
                     const std::optional<QString>& previous, const QUuid& conversation);

    ToolHost& m_host;
    Services m_services;
};
