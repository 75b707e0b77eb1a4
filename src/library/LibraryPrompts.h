#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// The questions the library asks the user, answered by window-modal dialogs
// that are awaited. Without prompts every question counts as cancelled.
class LibraryPrompts {
public:
    virtual ~LibraryPrompts() = default;
    // The text as typed after the confirm button; nothing on cancel.
    virtual QCoro::Task<std::optional<QString>> requestName(QString prompt, QString initial, QString action) = 0;
    // The files chosen to import, in the panel's order; empty on cancel.
    virtual QCoro::Task<QStringList> chooseImports() = 0;
    // The destination of an exported copy; nothing on cancel.
    virtual QCoro::Task<std::optional<QString>> chooseExport(QString proposedName) = 0;
};
