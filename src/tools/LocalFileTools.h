#pragma once

#include "tools/ToolFamily.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// The nine local file tools tied to the running turn: the path approvals the
// ask mode remembers for the turn, a code preview and a delivered-file record
// of every write, and moves carrying the run's delivered files along.
class LocalFileTools : public ToolFamily {
public:
    ToolPlace place() const override { return ToolPlace::localFiles; }
    bool handles(const QString& name) const override;
    QList<SlottedSchema> definitions(const ToolListRequest& request) const override;
    QCoro::Task<QString> perform(ToolCall& call) override;

    // The local HTML or SVG file a browser call names, approved for opening;
    // none for a text that names no local file. Throws the family's errors,
    // the approval's and "预览路径已变化。" when the path changed meanwhile.
    static QCoro::Task<std::optional<QString>> localPreview(ToolCall& call, QString text);

    // Whether an ask-mode approval of this tool is remembered for the turn.
    static bool remembers(const QString& name);

private:
    static QCoro::Task<> authorize(ToolCall& call, QString action, QStringList paths, QString target, QString icon);
    static void written(ToolCall& call, const QString& file, const std::optional<QString>& previous, const QString& content);
    static void moved(ToolCall& call, const QString& source, const QString& destination);
};
