#pragma once

#include "trace/ReplyProgress.h"
#include "trace/StreamingToolDraft.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Decides when a streaming tool call's draft is worth reporting and reports it
// as ReplyProgress values: at most once per 0.14 seconds per call, but at once
// when the path, the presence of code or the blocking of the preview changes.
// Owned by one stream reader.
class ToolDraftProgress {
public:
    using Sink = std::function<void(const ReplyProgress&)>;

    static constexpr double kInterval = 0.14;

    struct State {
        double lastUpdate = 0;
        std::optional<QString> publishedPath;
        bool sentCode = false;
        qint64 byteCount = 0;
        std::shared_ptr<const StreamingToolDraft> lastDraft;
    };

    // Reports the draft of call id through sink, or does nothing.
    void publish(const std::shared_ptr<const StreamingToolDraft>& draft, const QString& id, bool flush, const Sink& sink);

    const std::optional<QString>& visibleID() const { return m_visibleID; }

private:
    QHash<QString, State> m_states;
    std::optional<QString> m_visibleID;
};
