#pragma once

#include "store/Attachment.h"
#include "store/ComposerContextChip.h"
#include "store/QueuedTurn.h"
#include "ui/kit/SkinPalette.h"

#include <QJsonObject>
#include <QScrollArea>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QToolButton;

// What the strip shows of one attachment: its file (or pasted name), whether
// it is an image, and its description line.
struct DraftAttachment {
    QString path;
    bool image = false;
    std::optional<QString> summary;
    std::shared_ptr<const PreparedChatImage> prepared;  // an image of the draft, shown as a tile
    bool operator==(const DraftAttachment& other) const
    {
        return path == other.path && image == other.image && summary == other.summary &&
               (prepared ? prepared->reference.id : QUuid()) == (other.prepared ? other.prepared->reference.id : QUuid());
    }
};

// The strip above the editor: context chips, the queued-turn menu, the
// reading indicator and the draft's attachments. Shown only while one of
// them has something.
class ContextStrip : public QScrollArea {
    Q_OBJECT

public:
    struct Inputs {
        QList<ComposerContextChip> chips;
        QList<QueuedTurn> queue;
        bool loading = false;
        QList<DraftAttachment> attachments;
        bool running = false;
        double width = 0;
        SkinPalette ink = SkinPalette::classic();
        bool operator==(const Inputs& other) const
        {
            return chips == other.chips && queue == other.queue && loading == other.loading &&
                   attachments == other.attachments && running == other.running && width == other.width &&
                   ink.id == other.ink.id;
        }
    };
    struct Actions {
        std::function<void(const QString& chipID)> removeChip;
        std::function<void()> resumeQueue;
        std::function<void(const QUuid& message)> removeQueued;
        std::function<void(const QString& path)> removeAttachment;
        std::function<void(const QString& path)> extractText;
    };

    explicit ContextStrip(Actions actions, QWidget* parent = nullptr);
    static bool hasContent(const Inputs& inputs);
    void apply(const Inputs& inputs);
    QToolButton* queueMenu() const { return m_queueMenu; }
    // "移除 · " and the first 32 characters of the turn's preview.
    static QString removeTitle(const QueuedTurn& turn);
    static QString preview(const QueuedTurn& turn);
    // "doc.richtext" for a PDF summary, "tablecells" for xlsx/csv/tsv, else "doc.text".
    static QString attachmentSymbol(const DraftAttachment& attachment);

private:
    void rebuild();

    Actions m_actions;
    Inputs m_inputs;
    bool m_built = false;
    QWidget* m_row;
    QHBoxLayout* m_layout;
    QToolButton* m_queueMenu = nullptr;
};
