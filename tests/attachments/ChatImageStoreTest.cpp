/*
 * Tests for an on-disk store of the pictures attached to chat messages, run in temporary
 * directories. Saving writes the bytes to a file named after the reference's id, and the later
 * calls find the file again through that reference. The cases check that a failed batch leaves no
 * new files, that links are not followed, and that a user message with pictures becomes a list of
 * text and image parts. The last suite covers screen frames, which are refused when nearly solid
 * and scaled down before they are stored.
 */
#include "attachments/ChatImageStore.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "store/Message.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Each call gets a fresh id, so two results never share a file unless a test copies the reference.
// The bytes need not be a real picture, and the name stays 图.png even for jpg.
PreparedChatImage prepared(const QByteArray& data, ChatImageReference::Format format = ChatImageReference::Format::png)
{
    PreparedChatImage image;
    image.reference.id = QUuid::createUuid();
    image.reference.name = QStringLiteral("图.png");
    image.reference.format = format;
    image.data = data;
    return image;
}

// Returns an empty string when nothing is thrown. UserFacingError is caught first so that its
// message comes back bare; other exceptions get the "system: " prefix, which lets a test tell the
// two kinds apart.
QString thrown(const std::function<void()>& action)
{
    try {
        action();
    } catch (const UserFacingError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QStringLiteral("system: ") + QString::fromUtf8(error.what());
    }
    return QString();
}

class ChatImages : public ::testing::Test {
protected:
    // Members are built in this order, and folder needs home while store needs folder. The folder
    // itself does not exist yet; the first save of a picture creates it.
    QTemporaryDir home;
    QString folder = home.filePath(QStringLiteral("chat-images"));
    ChatImageStore store{folder};

    Message userMessage(const QList<ChatImageReference>& references, const QString& text = QStringLiteral("看"))
    {
        Message message = Message::make(true, text);
        message.extras().images = references;
        return message;
    }
};

TEST_F(ChatImages, SavesNewFilesInAPrivateFolderAndNeverOverwrites)
{
    EXPECT_TRUE(store.save({}).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));

    const PreparedChatImage first = prepared("one");
    const PreparedChatImage second = prepared("two");
    EXPECT_EQ(store.save({first}), QList<ChatImageReference>{first.reference});
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(QFileInfo(store.path(first.reference)).fileName(),
              first.reference.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png"));

    // The second image's file exists already: neither file of this call stays, the old one is untouched.
    const PreparedChatImage third = prepared("three");
    // Taking over first's reference gives both pictures the same path. third comes earlier in the
    // batch, so its absence afterwards shows that the whole call is undone.
    PreparedChatImage clash = prepared("clash");
    clash.reference = first.reference;
    EXPECT_TRUE(thrown([&] { store.save({third, clash}); }).startsWith(QStringLiteral("system: ")));
    EXPECT_FALSE(QFileInfo::exists(store.path(third.reference)));
    QFile kept(store.path(first.reference));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "one");
    (void)second;
}

TEST_F(ChatImages, BuildsTheModelContentOfAMessage)
{
    const PreparedChatImage png = prepared("PNGDATA");
    const PreparedChatImage jpg = prepared("JPGDATA", ChatImageReference::Format::jpg);
    store.save({png, jpg});

    Message message = userMessage({png.reference, jpg.reference}, QStringLiteral("shown"));
    // When requestText is set, it is sent in place of the text "shown", and the text part comes
    // before the pictures.
    message.extras().requestText = QStringLiteral("sent");
    const QJsonArray parts = store.content(message).toArray();
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts.at(0).toObject(), (QJsonObject{{"type", "text"}, {"text", "sent"}}));
    EXPECT_EQ(parts.at(1).toObject().value("image_url").toObject().value("url").toString(),
              QStringLiteral("data:image/png;base64,") + QString::fromLatin1(QByteArray("PNGDATA").toBase64()));
    EXPECT_TRUE(parts.at(2).toObject().value("image_url").toObject().value("url").toString().startsWith(
        QStringLiteral("data:image/jpeg;base64,")));

    // Empty text adds no text part, so only the two pictures remain.
    EXPECT_EQ(store.content(userMessage({png.reference, jpg.reference}, QString())).toArray().size(), 2);
    Message reply = userMessage({png.reference});
    // Only user messages carry pictures to the model; for a reply the content is the plain string
    // and its images are ignored.
    reply.fromUser = false;
    EXPECT_EQ(store.content(reply), QJsonValue(QStringLiteral("看")));
    EXPECT_EQ(store.content(Message::make(true, QStringLiteral("plain"))), QJsonValue(QStringLiteral("plain")));
}

TEST_F(ChatImages, RefusesStoredFilesOverTheLimit)
{
    const PreparedChatImage exact = prepared(QByteArray(ChatImageStore::maxStored, 'x'));
    const PreparedChatImage over = prepared(QByteArray(ChatImageStore::maxStored + 1, 'x'));
    // save accepts both sizes; the limit is enforced when the file is read back. A file of exactly
    // maxStored bytes still passes, giving one text part and one picture.
    store.save({exact, over});
    EXPECT_EQ(store.content(userMessage({exact.reference})).toArray().size(), 2);
    EXPECT_EQ(thrown([&] { store.content(userMessage({over.reference})); }),
              QStringLiteral("无法读取已附加的图片「图.png」：无效的图片缓存。"));
    ChatImageReference missing = exact.reference;
    missing.id = QUuid::createUuid();
    EXPECT_TRUE(thrown([&] { store.content(userMessage({missing})); }).startsWith(QStringLiteral("无法读取已附加的图片「图.png」：")));
}

TEST_F(ChatImages, DuplicatesAndRemovesFiles)
{
    const PreparedChatImage one = prepared("one");
    const PreparedChatImage two = prepared("two");
    store.save({one, two});
    const QList<ChatImageReference> copies = store.duplicate({one.reference, two.reference});
    ASSERT_EQ(copies.size(), 2);
    EXPECT_NE(copies.at(0).id, one.reference.id);
    EXPECT_EQ(copies.at(0).name, one.reference.name);
    EXPECT_TRUE(QFileInfo::exists(store.path(copies.at(1))));

    ChatImageReference gone = two.reference;
    gone.id = QUuid::createUuid();
    const qsizetype before = QDir(folder).entryList(QDir::Files).size();
    // The valid reference comes first, so a copy of it may already exist when the missing one
    // fails. The unchanged file count shows that no such copy is left.
    EXPECT_FALSE(thrown([&] { store.duplicate({one.reference, gone}); }).isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), before);

    // A repeated reference and one without a file must both be tolerated, as an exception here
    // would fail the test.
    store.remove({one.reference, one.reference, gone});
    EXPECT_FALSE(QFileInfo::exists(store.path(one.reference)));
    EXPECT_TRUE(QFileInfo::exists(store.path(two.reference)));
}

TEST_F(ChatImages, ALinkedFolderIsInvalid)
{
    QTemporaryDir real;
    ASSERT_TRUE(QFile::link(real.path(), folder));
    const PreparedChatImage image = prepared("x");
    // The file has the name the store would look for, so following the link would find it. Reading
    // must fail all the same, and remove must leave it in place.
    QFile inside(real.filePath(image.reference.fileName()));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("x");
    inside.close();
    EXPECT_EQ(thrown([&] { store.save({prepared("y")}); }), QStringLiteral("图片缓存目录无效。"));
    EXPECT_EQ(thrown([&] { store.content(userMessage({image.reference})); }), QStringLiteral("图片缓存目录无效。"));
    store.remove({image.reference});
    EXPECT_TRUE(inside.exists());
}

// A screenshot with a red frame around the composer corner; the same bytes
// behind a link are not read.
TEST_F(ChatImages, TheMarkedSkinSlotOfAStoredPicture)
{
    QImage shot(600, 400, QImage::Format_RGB32);
    shot.fill(QColor(245, 244, 240));
    {
        // The inner block ends the painter before the image is encoded.
        QPainter painter(&shot);
        painter.setPen(QPen(QColor(230, 30, 40), 3));
        painter.setBrush(Qt::NoBrush);
        // The frame spans x 421 to 579 of 600 and y 321 to 389 of 400, near the lower right
        // corner.
        painter.drawRect(QRect(421, 321, 158, 68));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    shot.save(&buffer, "PNG");
    const PreparedChatImage marked = prepared(png);
    store.save({marked});
    EXPECT_EQ(store.markedSkinSlot(marked.reference), SkinSlot::composer);

    const PreparedChatImage plain = prepared("not a picture");
    store.save({plain});
    EXPECT_EQ(store.markedSkinSlot(plain.reference), std::nullopt);
    ChatImageReference missing = marked.reference;
    missing.id = QUuid::createUuid();
    EXPECT_EQ(store.markedSkinSlot(missing), std::nullopt);

    ChatImageReference linked = marked.reference;
    linked.id = QUuid::createUuid();
    // The target is the picture recognised above, so only the link can explain the empty result.
    ASSERT_TRUE(QFile::link(store.path(marked.reference), store.path(linked)));
    EXPECT_EQ(store.markedSkinSlot(linked), std::nullopt) << "a link is not followed";
}

TEST(ChatImageFrames, StoresFramesThatAreNotNearlySolid)
{
    QImage white(400, 300, QImage::Format_RGBX8888);
    white.fill(Qt::white);
    EXPECT_TRUE(ChatImageStore::isNearlySolid(white));
    QImage one(1, 1, QImage::Format_RGBX8888);
    one.fill(Qt::red);
    EXPECT_TRUE(ChatImageStore::isNearlySolid(one));

    // A 24 × 16 sample grid over a 26 × 18 frame lands on every pixel but the border.
    auto marked = [](int count) {
        QImage image(28, 20, QImage::Format_RGBX8888);
        image.fill(Qt::white);
        for (int i = 0; i < count; ++i)
            image.setPixelColor(2 + i, 2 + 15, Qt::black);
        return image;
    };
    // The limit lies between five and six black pixels. If each is hit by one of the 24 × 16 = 384
    // samples, that is 1.30 against 1.56 percent.
    EXPECT_TRUE(ChatImageStore::isNearlySolid(marked(5)));
    EXPECT_FALSE(ChatImageStore::isNearlySolid(marked(6)));

    QTemporaryDir home;
    const ChatImageStore store(home.filePath(QStringLiteral("chat-images")));
    EXPECT_FALSE(store.saveVisualFrame(white));
    QImage frame(4000, 3000, QImage::Format_RGB32);
    // Red changes every 7 columns and green every 5 rows, so the frame is far from solid.
    for (int y = 0; y < 3000; ++y)
        for (int x = 0; x < 4000; ++x)
            frame.setPixel(x, y, qRgb((x / 7) % 255, (y / 5) % 255, 90));
    const std::optional<ChatImageReference> stored = store.saveVisualFrame(frame);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, QStringLiteral("操作画面.jpg"));
    EXPECT_EQ(stored->format, ChatImageReference::Format::jpg);
    // The stored file is scaled by 0.32 on both sides: 4000 to 1280 and 3000 to 960.
    EXPECT_EQ(QImage(store.path(*stored)).size(), QSize(1280, 960));

    // Three refusals that return empty instead of throwing: no base64 marker, a type that is not
    // an image, and a line break inside the base64 data.
    EXPECT_FALSE(store.saveVisualDataURL(QStringLiteral("data:image/png,abc")));
    EXPECT_FALSE(store.saveVisualDataURL(QStringLiteral("data:text/plain;base64,YQ==")));
    EXPECT_FALSE(store.saveVisualDataURL(QStringLiteral("data:image/png;base64,YWJj\nZA==")));
}

}  // namespace
