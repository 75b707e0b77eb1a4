/*
 * Fills the composer's attachment lists from coroutines whose slow work runs on pool threads.
 * receive and extractText mark the shown conversation in the composer's attachmentLoads before
 * they launch load or recognize, and finish clears the mark at the end. That shared mark keeps a
 * batch and a recognition from overlapping in one conversation. The owner key is fixed at the
 * start and is empty when nothing was selected, so results are checked against the current
 * selection again before they are filed.
 */
#include "attachments/WorkspaceAttachments.h"
#include "base/TextControls.h"

#include "attachments/document/ScreenshotText.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "store/ComposerContext.h"
#include "store/Workspace.h"

#include <QFileInfo>
#include <QFuture>
#include <QImage>
#include <QtConcurrent>
#include <QCoroFuture>

namespace {

// What a pool task brings back: load uses attachment, recognize uses text, and error holds the
// description when the reader or recogniser threw.
struct Outcome {
    std::optional<Attachment> attachment;
    std::optional<QString> text;
    QString error;
};

}  // namespace

// The workspace becomes the QObject parent: it deletes this object, and of() finds it among its
// children. An empty function is replaced by its default here, so later code calls both without
// testing them.
WorkspaceAttachments::WorkspaceAttachments(Workspace& workspace, Reader reader, Recognizer recognize)
    : QObject(&workspace), m_workspace(&workspace), m_reader(std::move(reader)), m_recognize(std::move(recognize))
{
    if (!m_reader)
        m_reader = [](const ComposerAttachmentInput& input) { return input.read(); };
    if (!m_recognize)
        m_recognize = [](const QByteArray& data) { return screenshottext::recognize(QImage::fromData(data)); };
}

WorkspaceAttachments& WorkspaceAttachments::of(Workspace& workspace)
{
    if (auto* existing = workspace.findChild<WorkspaceAttachments*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // Not leaked: the constructor hands the object to the workspace, where the search above finds
    // it next time.
    return *new WorkspaceAttachments(workspace);
}

void WorkspaceAttachments::receive(const QList<ComposerAttachmentInput>& inputs)
{
    ComposerContext& composer = m_workspace->composer();
    const std::optional<QUuid> owner = m_workspace->selected();
    // A second batch is refused whole, not queued; the user has to paste again.
    if (composer.attachmentLoads().count(owner)) {
        m_workspace->setNotice(QStringLiteral("正在读取附件，请稍后再粘贴。"));
        return;
    }
    // The mark is set before the launch, so a second call made while the reading runs already sees
    // it.
    std::set<ComposerContext::Key> loads = composer.attachmentLoads();
    loads.insert(owner);
    composer.setAttachmentLoads(std::move(loads));
    async::launch(load(inputs, owner));
}

void WorkspaceAttachments::remove(const QUrl& url)
{
    ComposerContext& composer = m_workspace->composer();
    const std::optional<QUuid> key = m_workspace->selected();
    QList<Attachment> list = composer.attachments(key);
    // removeIf gives the number removed, so the composer is left untouched when no attachment has
    // this url.
    if (list.removeIf([&](const Attachment& a) { return a.url == url; }))
        composer.setAttachments(key, std::move(list));
}

std::optional<QList<Attachment>> WorkspaceAttachments::target(const std::optional<QUuid>& owner) const
{
    const ComposerContext& composer = m_workspace->composer();
    if (owner == m_workspace->selected())
        return composer.attachments(owner);
    if (owner)
        return composer.attachments(owner);
    return std::nullopt;  // started with nothing selected, now a conversation is shown: nothing keeps it
}

// Drops the attachment and returns false when the owner is not shown and is either empty or no
// longer in the history, as after a conversation was deleted during the read.
bool WorkspaceAttachments::file(const std::optional<QUuid>& owner, Attachment attachment)
{
    ComposerContext& composer = m_workspace->composer();
    if (owner != m_workspace->selected() && (!owner || !m_workspace->history().conversation(*owner)))
        return false;
    // The list is fetched now, not carried over the wait, so removals made during the read are
    // kept.
    QList<Attachment> list = composer.attachments(owner);
    list.append(std::move(attachment));
    composer.setAttachments(owner, std::move(list));
    return true;
}

void WorkspaceAttachments::finish(const std::optional<QUuid>& owner)
{
    ComposerContext& composer = m_workspace->composer();
    std::set<ComposerContext::Key> loads = composer.attachmentLoads();
    loads.erase(owner);
    composer.setAttachmentLoads(std::move(loads));
}

QCoro::Task<> WorkspaceAttachments::load(QList<ComposerAttachmentInput> inputs, std::optional<QUuid> owner)
{
    // The object or the workspace can be destroyed while the coroutine waits, so both are held
    // weakly and tested after the wait.
    QPointer<WorkspaceAttachments> self(this);
    QStringList problems;
    for (const ComposerAttachmentInput& input : inputs) {
        // Looked up again for each input, because the list can change during a wait. With two
        // attached and three new inputs, the first is filed, the second finds three and ends the
        // batch with one notice.
        const std::optional<QList<Attachment>> list = target(owner);
        const QList<Attachment> current = list.value_or(QList<Attachment>{});
        // Repeats are skipped silently and before the limit test, so pasting an attached file
        // again brings no limit notice.
        if (std::any_of(current.begin(), current.end(), [&](const Attachment& a) { return a.url == input.url; }))
            continue;
        if (current.size() >= limit) {
            problems.append(QStringLiteral("每条消息最多添加 3 个附件。"));
            break;
        }
        // The task gets copies of the reader and the input, so it does not touch this object from
        // the pool thread.
        const Reader reader = m_reader;
        QFuture<Outcome> reading = QtConcurrent::run([reader, input] {
            Outcome outcome;
            try {
                outcome.attachment = reader(input);
            } catch (const std::exception&) {
                outcome.error = async::describe(std::current_exception());
            }
            return outcome;
        });
        Outcome outcome = co_await reading;
        // Must come before members are used again; after a resume this object may be gone.
        if (!self || !m_workspace)
            co_return;
        if (!outcome.attachment)
            problems.append(text::escapedLayoutControls(input.url.fileName()) + QStringLiteral("：") + outcome.error);
        else
            file(owner, std::move(*outcome.attachment));
    }
    // Problems are gathered over the batch and shown as one notice, one line each, so that a later
    // one does not replace an earlier one.
    if (!problems.isEmpty())
        m_workspace->setNotice(problems.join(u'\n'));
    // Also reached after the limit ends the loop; without it the owner would stay marked and
    // refuse further batches.
    finish(owner);
}

void WorkspaceAttachments::extractText(const Attachment& attachment)
{
    if (!attachment.image())
        return;
    ComposerContext& composer = m_workspace->composer();
    const std::optional<QUuid> owner = m_workspace->selected();
    if (composer.attachmentLoads().count(owner))
        return;
    std::set<ComposerContext::Key> loads = composer.attachmentLoads();
    loads.insert(owner);
    composer.setAttachmentLoads(std::move(loads));
    async::launch(recognize(attachment, owner));
}

QCoro::Task<> WorkspaceAttachments::recognize(Attachment attachment, std::optional<QUuid> owner)
{
    QPointer<WorkspaceAttachments> self(this);
    const Recognizer recognizer = m_recognize;
    // The attachment must hold an image; extractText tests this before launching.
    const QByteArray data = attachment.image()->data;
    QFuture<Outcome> running = QtConcurrent::run([recognizer, data] {
        Outcome outcome;
        try {
            outcome.text = recognizer(data);
        } catch (const std::exception&) {
            outcome.error = async::describe(std::current_exception());
        }
        return outcome;
    });
    Outcome outcome = co_await running;
    if (!self || !m_workspace)
        co_return;
    if (outcome.text) {
        ComposerContext& composer = m_workspace->composer();
        // The owner may have lost the selection meanwhile; its list is then changed only if it
        // still has attachments.
        if (owner == m_workspace->selected() || (owner && composer.hasAttachments(owner))) {
            QList<Attachment> list = composer.attachments(owner);
            for (Attachment& entry : list) {
                // Matched by url, not by position, since entries may have moved; if the picture
                // was removed, the text is dropped.
                if (entry.url != attachment.url)
                    continue;
                QUrl url = attachment.url;
                // shot.png becomes shot.png.txt. The new url differs from the picture's, so load
                // does not take the same picture for a repeat later.
                url.setPath(url.path() + QStringLiteral(".txt"));
                entry = Attachment{url, *outcome.text, std::nullopt};
                composer.setAttachments(owner, list);
                break;
            }
        }
    } else {
        m_workspace->setNotice(outcome.error);
    }
    finish(owner);
}
