#pragma once

#include "trace/StreamingArtifactFence.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// For gateways that strip or mangle tool schemas: a reduced set of file tools,
// schemas in the restricted dialect such gateways accept, and the delivered
// file a reply's code fence is meant to replace.
struct GatewayFileRecovery {
    // read_text_file, edit_text_file, write_text_file and save_text with minimal schemas.
    static QList<QJsonObject> tools();

    // Rewrites a parameter schema for Gemini-family models behind such gateways
    // (the MCP client's normalised parameters with its Gemini rules).
    using ParameterRewrite = std::function<QJsonObject(const QJsonObject& parameters)>;
    static QJsonObject compatible(const QJsonObject& tool, const ParameterRewrite& rewrite);

    // The one delivered file (a path) that the user's message asks the fence to
    // replace, or none when in doubt.
    static std::optional<QString> target(const StreamingArtifactFence& fence, const QString& editableText,
                                         const QStringList& attachedDocuments, bool retried,
                                         const QStringList& deliveredFiles);
};
