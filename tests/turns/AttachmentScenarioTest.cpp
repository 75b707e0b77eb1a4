/*
 * Follows composer attachments from a file URL to the model request and the stored history,
 * against a fake server. Tests hand files to WorkspaceAttachments, wait until the composer lists
 * no pending load, then look at the attachments, the notice or a sent turn. One fixture rebuilds
 * the agent runtime so that images travel as content parts. A second one, derived from it, swaps
 * in a file reader that blocks on a semaphore, so a test decides when reads may finish. Waiting
 * for the loads has to come before sending or counting attachments.
 */
#include "TurnScenario.h"

#include "attachments/ChatImageStore.h"
#include "attachments/WorkspaceAttachments.h"
#include "store/ComposerContext.h"
#include "store/ConversationActions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QSemaphore>
#include <QTemporaryDir>

namespace {

using namespace turntest;

QByteArray pdfWithText(const QString& text)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(120);
    painter.setFont(font);
    painter.drawText(QPoint(200, 400), text);
    // Ending the painter finishes the PDF; without it the bytes would be returned while the
    // document is still open.
    painter.end();
    return bytes;
}

// Encodes a generated pattern as JPEG in memory. Each channel wraps at 256: pixel (300, 2) gets
// red 44, green 2 and blue 600 % 256 = 88.
QByteArray photo()
{
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

// The agent stack with chat images sent as content parts, and a folder of files to attach.
class AttachmentScenario : public TurnScenario {
protected:
    QTemporaryDir files;

    void SetUp() override
    {
        TurnScenario::SetUp();
        // The lifecycle holds an agent turn made from the runtime's runner, so it is destroyed
        // before the runtime and built again after it.
        turns.reset();
        runtime.reset();
        AgentRuntime::Options options;
        Workspace* shared = workspace.get();
        // The callback keeps a plain pointer, so the workspace must outlive the runtime. The image
        // folder is asked for again on each call.
        options.services.imageContent = [shared](const Message& message) {
            return ChatImageStore(shared->composer().imageFolder()).content(message);
        };
        runtime = std::make_unique<AgentRuntime>(*workspace, std::move(options));
        turns = std::make_unique<TurnLifecycle>(*workspace, agentTurnOf(runtime->runner()));
    }

    // The local QFile closes on return, so the bytes are written out before a reader opens the
    // URL. A failed open is recorded by EXPECT_TRUE but still yields a URL.
    QUrl file(const QString& name, const QByteArray& bytes)
    {
        QFile out(files.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    }

    // Returns false if loads are still pending at the time limit. The list is also empty before
    // receive(), so call this after it.
    bool loaded()
    {
        return pumpUntil([&] { return workspace->composer().attachmentLoads().empty(); }, 20000);
    }
};

TEST_F(AttachmentScenario, APdfAndAPhotoReachTheModel)
{
    const QUuid id = newConversation();
    WorkspaceAttachments& attachments = WorkspaceAttachments::of(*workspace);
    attachments.receive({ComposerAttachmentInput::file(file(QStringLiteral("报告.pdf"), pdfWithText(QStringLiteral("Revenue report 2026")))),
                         ComposerAttachmentInput::file(file(QStringLiteral("照片.jpg"), photo()))});
    // The reads run on the pool: on a busy machine both may have landed before
    // receive() returns, and then nothing is left loading.
    EXPECT_TRUE(workspace->composer().loadingAttachments() || workspace->composer().attachments().size() == 2);
    ASSERT_TRUE(loaded());
    ASSERT_EQ(workspace->composer().attachments().size(), 2) << workspace->notice().value_or(QString()).toStdString();

    server.enqueue(answer({QStringLiteral("看到了。")}));
    type(QStringLiteral("请看附件"));
    turns->send();
    ASSERT_TRUE(settle(id));
    ASSERT_EQ(server.requests().size(), 1);

    const QJsonArray messages = server.requests().at(0).json().value("messages").toArray();
    // The user's message is the last one in the request. The PDF's text is merged into the typed
    // text as part 0 and the photo is part 1, hence two parts rather than three.
    const QJsonArray parts = messages.last().toObject().value("content").toArray();
    ASSERT_EQ(parts.size(), 2);
    const QString text = parts.at(0).toObject().value("text").toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("请看附件\n\n附加文本「报告.pdf」\n[第 1/1 页]\nRevenue report 2026"))) << text.toStdString();
    EXPECT_EQ(parts.at(1).toObject().value("type").toString(), QStringLiteral("image_url"));
    EXPECT_TRUE(parts.at(1).toObject().value("image_url").toObject().value("url").toString().startsWith(
        QStringLiteral("data:image/jpeg;base64,")));

    // The chat keeps less than the request carried: its text names the PDF but leaves out the
    // extracted pages.
    const Message& sent = chat(id).messages.first();
    EXPECT_EQ(sent.text, QStringLiteral("请看附件\n\n附件：报告.pdf"));
    EXPECT_EQ(sent.attachedDocuments().value_or(QStringList{}), QStringList{QStringLiteral("报告.pdf")});
    ASSERT_TRUE(sent.images());
    ASSERT_EQ(sent.images()->size(), 1);
    const ChatImageReference reference = sent.images()->first();
    EXPECT_EQ(reference.name, QStringLiteral("照片.jpg"));
    EXPECT_TRUE(QFileInfo::exists(workspace->composer().imagePath(reference)));
    EXPECT_TRUE(workspace->composer().attachments().isEmpty());

    // Waits for the pending save, so that the file read next already holds this turn.
    async::runBlocking(workspace->flushed());
    QFile stored(historyPath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray json = stored.readAll();
    // History refers to the image by its id, in upper case without braces. An embedded data URL
    // would bring the word base64 into the file.
    EXPECT_TRUE(json.contains(reference.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    EXPECT_FALSE(json.contains("base64"));
}

TEST_F(AttachmentScenario, ALinkedImageFolderIsRefused)
{
    const QUuid id = newConversation();
    QTemporaryDir elsewhere;
    // QFile::link does not replace an existing path, so this has to run before anything creates
    // the image folder.
    ASSERT_TRUE(QFile::link(elsewhere.path(), workspace->composer().imageFolder()));
    WorkspaceAttachments::of(*workspace).receive({ComposerAttachmentInput::file(file(QStringLiteral("p.jpg"), photo()))});
    ASSERT_TRUE(loaded());
    type(QStringLiteral("看图"));
    turns->send();
    // No run should start, so there is nothing to settle; pumping for a while gives an unwanted
    // request time to appear.
    pumpFor(200);
    EXPECT_EQ(workspace->notice(), QStringLiteral("无法保存图片附件：图片缓存目录无效。"));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(chat(id).messages.isEmpty());
    // The refused send leaves the photo in the composer, and nothing is written through the link
    // into the other folder.
    EXPECT_EQ(workspace->composer().attachments().size(), 1);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

// A reader that waits for the test's go before each input.
class GatedAttachments : public AttachmentScenario {
protected:
    // Starts without permits, so each read blocks until a test releases one.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>(0);
    std::unique_ptr<WorkspaceAttachments> attachments;

    void SetUp() override
    {
        AttachmentScenario::SetUp();
        // The lambda holds its own share of the semaphore, which keeps it alive for as long as the
        // reader exists.
        attachments = std::make_unique<WorkspaceAttachments>(*workspace, [gate = gate](const ComposerAttachmentInput& input) {
            gate->acquire();
            if (input.url.fileName().startsWith(u"bad"))
                throw WorkspaceError(QStringLiteral("请选择不超过 32 MB 的文件。"));
            return Attachment{input.url, QStringLiteral("内容"), std::nullopt};
        });
    }

    void TearDown() override
    {
        // Hands out more permits than the tests have reads and waits for the loads, so that no
        // reader is still blocked when the base class tears down.
        gate->release(100);
        loaded();
        AttachmentScenario::TearDown();
    }

    // These paths need not exist, because the gated reader looks only at the file name.
    static QList<ComposerAttachmentInput> inputs(const QStringList& names)
    {
        QList<ComposerAttachmentInput> list;
        for (const QString& name : names)
            list.append(ComposerAttachmentInput::file(QUrl::fromLocalFile(QStringLiteral("/tmp/") + name)));
        return list;
    }
};

TEST_F(GatedAttachments, FiveFilesAttachThreeWithOneNotice)
{
    newConversation();
    gate->release(100);
    // Six inputs name five files, as a.txt comes twice. Three attach, and the surplus gives a
    // single notice instead of one for each refused file.
    attachments->receive(inputs({"a.txt", "b.txt", "a.txt", "c.txt", "d.txt", "e.txt"}));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(workspace->composer().attachments().size(), 3);
    EXPECT_EQ(workspace->notice(), QStringLiteral("每条消息最多添加 3 个附件。"));
}

TEST_F(GatedAttachments, FailedFilesAreNamedInInputOrder)
{
    newConversation();
    gate->release(100);
    // The good file sits between failing ones: it still attaches, and the failures share one
    // notice with a line each.
    attachments->receive(inputs({"bad1.txt", "good.txt", "bad2.txt", QStringLiteral("bad\u202Efdp.txt")}));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(workspace->composer().attachments().size(), 1);
    // A name that would read reordered shows its control escaped.
    EXPECT_EQ(workspace->notice(),
              QStringLiteral("bad1.txt：请选择不超过 32 MB 的文件。\nbad2.txt：请选择不超过 32 MB 的文件。\n"
                             "bad\\u{202E}fdp.txt：请选择不超过 32 MB 的文件。"));
}

TEST_F(GatedAttachments, ASecondPasteWaitsForTheFirst)
{
    newConversation();
    attachments->receive(inputs({"a.txt"}));
    // The first read is still blocked here, so this paste is turned down, not queued: after one
    // permit only a.txt is attached.
    attachments->receive(inputs({"b.txt"}));
    EXPECT_EQ(workspace->notice(), QStringLiteral("正在读取附件，请稍后再粘贴。"));
    gate->release(1);
    ASSERT_TRUE(loaded());
    ASSERT_EQ(workspace->composer().attachments().size(), 1);
    EXPECT_EQ(workspace->composer().attachments().first().name(), QStringLiteral("a.txt"));
}

TEST_F(GatedAttachments, SwitchingChatsParksTheRestAndDeletingDropsThem)
{
    const QUuid first = newConversation(QStringLiteral("一"));
    attachments->receive(inputs({"a.txt", "b.txt", "c.txt"}));
    // One permit for three reads: the switch to the second chat happens with one file attached and
    // two still loading.
    gate->release(1);
    ASSERT_TRUE(pumpUntil([&] { return workspace->composer().attachments().size() == 1; }, 10000));
    const QUuid second = newConversation(QStringLiteral("二"));
    // The last two reads land while the second chat is shown. They belong to the chat that
    // received them, so the visible composer stays empty and selecting the first chat shows 1 + 2
    // = 3.
    gate->release(2);
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(workspace->composer().attachments().isEmpty());
    ConversationActions::of(*workspace).select(first);
    EXPECT_EQ(workspace->composer().attachments().size(), 3);

    ConversationActions::of(*workspace).select(second);
    attachments->receive(inputs({"x.txt"}));
    // The chat goes away while x.txt is still blocked, so its late result has no owner and must
    // not reach the first chat's three files.
    ConversationActions::of(*workspace).deleteConversation(second);
    gate->release(1);
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(workspace->composer().hasAttachments(second));
    EXPECT_EQ(workspace->composer().attachments(first).size(), 3);
}

}  // namespace
