#pragma once

#include "tools/ToolFamily.h"
#include "turns/save/ModelFileSaver.h"
#include "turns/save/OutputContent.h"

#include <QJsonObject>
#include <memory>
#include <optional>

// save_text, save_workbook and save_document: the arguments are checked,
// then the saver writes the file and its receipt is the tool's answer.
// Workbooks and documents are offered and run only when the saver can build
// them; otherwise they are answered as an unsupported tool.
class SaveToolFamily : public ToolFamily {
public:
    explicit SaveToolFamily(ModelFileSaver& saver) : m_saver(saver) {}
    // With a saver of its own over host.
    SaveToolFamily(ToolHost& host, ModelFileSaver::Services services)
        : m_owned(std::make_unique<ModelFileSaver>(host, std::move(services))), m_saver(*m_owned)
    {
    }

    ToolPlace place() const override { return ToolPlace::artifactSaves; }
    bool handles(const QString& name) const override;
    QList<SlottedSchema> definitions(const ToolListRequest& request) const override;
    QCoro::Task<QString> perform(ToolCall& call) override;

    // The content of a call, none when its arguments fail the checks.
    static std::optional<OutputContent> content(const QString& name, const QJsonObject& arguments);
    // The refusal of invalid arguments of name.
    static QString refusal(const QString& name);

private:
    std::unique_ptr<ModelFileSaver> m_owned;
    ModelFileSaver& m_saver;
};
