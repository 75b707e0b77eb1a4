#pragma once

#include "drive/DriveChatPlugin.h"
#include "tools/ToolFamily.h"

// search_google_drive: the Drive tool's schema while it is offered, and its
// call with the turn's mode and the ordinary approval card; a search that
// succeeds leaves the step "已搜索 Google Drive".
class DriveSearchFamily : public ToolFamily {
public:
    explicit DriveSearchFamily(DriveChatPlugin plugin) : m_plugin(std::move(plugin)) {}

    ToolPlace place() const override { return ToolPlace::driveSearch; }
    bool handles(const QString& name) const override { return name == DriveChatPlugin::name; }
    QList<SlottedSchema> definitions(const ToolListRequest& request) const override;
    QCoro::Task<QString> perform(ToolCall& call) override;

private:
    DriveChatPlugin m_plugin;
};
