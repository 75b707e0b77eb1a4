/*
 * Installs the native-messaging manifests and carries single operations to the Chrome extension,
 * each through a fresh run of the helper program. An operation passes from request to
 * placedRequest, which frames the JSON and launches settle; settle runs exchange and returns the
 * reply or the exception through a OneShotWait, so a cancelled caller wakes while the child is
 * still running. In that case stop sends a second exchange naming the first one's id. selectSite
 * and diagnosis build on request, and missingConnection turns the state of files and browser into
 * a text. The start times that prepare records are what diagnosis waits by.
 */
#include "web/ChromeTabPlugin.h"

#include "base/AtomicFile.h"
#include "base/Async.h"
#include "base/Clock.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "base/IcuRegex.h"
#include "base/Json.h"
#include "base/LoweredText.h"
#include "base/OneShotWait.h"
#include "base/PrivateFolders.h"
#include "platform/AppLayout.h"
#include "platform/AppPaths.h"
#include "platform/ChildProcess.h"
#include "platform/ChromeApp.h"
#include "platform/FileReveal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString installGuide = QStringLiteral(
    "本机 Chrome 桥接程序尚未就绪。请点 Tamsel 侧栏顶部的四格按钮，选「技能与插件」，在「插件」中打开「Chrome 浏览器」，"
    "点击「准备并安装 Chrome 扩展」。\n"
    "在 Chrome 打开 chrome://extensions/ 并开启右上角「开发者模式」，点击「加载已解压的扩展程序」选择 ChromeExtension "
    "文件夹（若已有旧版，点卡片右下角刷新按钮 ↻ 即可生效）。安装后，Tamsel 可以读取和操作你在 Chrome 中打开的网页；需要确认的步骤会先在对话中请你允许。");
const QString handshakeFailed =
    QStringLiteral("Chrome 握手失败，未确认连接。请检查扩展是否启用，或重新加载后重试。");
const QString noActivePage = QStringLiteral("Chrome 握手成功，尚未确认当前操作页面。");

// When prepare() last started the browser, by bridge folder; a browser just started is not yet running.
QHash<QString, QElapsedTimer>& browserStarts()
{
    // Shared by all instances for the life of the process, so a start made through one plugin
    // object is seen by the diagnosis of another with the same folder.
    static QHash<QString, QElapsedTimer> starts;
    return starts;
}
constexpr qint64 browserStartMs = 15000;

bool isExecutableFile(const std::optional<QString>& path)
{
    if (!path)
        return false;
    const QFileInfo info(*path);
    return info.isFile() && info.isExecutable();
}

QByteArray lengthField(quint32 length)
{
    // The copy fills all four bytes, so nothing uninitialized is sent. On a little-endian machine
    // a length of 5 becomes 05 00 00 00.
    QByteArray field(4, Qt::Uninitialized);
    std::memcpy(field.data(), &length, 4);  // native byte order, as the host reads it
    return field;
}

// The reply body's JSON; a body that is JSON but not an object is an invalid
// reply, anything else the parser's error.
QJsonObject replyObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        // A lone scalar is valid JSON, though the document parser refuses it.
        QJsonParseError wrappedError;
        // Wrapping tells the cases apart: 5 becomes [5], one element, hence an invalid reply. An
        // empty body becomes [], and 1,2 becomes two elements, so both end in the parser's error.
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + body + ']', &wrappedError);
        if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            throw WorkspaceError(ChromeTabPlugin::invalidReply);
        throw JsonDecodeError(error.errorString());
    }
    if (!document.isObject())
        throw WorkspaceError(ChromeTabPlugin::invalidReply);
    return document.object();
}

// One run of the host: the frame in, one frame out, read to its end but no
// further than the largest frame.
QCoro::Task<ChromeTabPlugin::Reply> exchange(QString helper, QByteArray frame, QString id)
{
    QElapsedTimer elapsed;
    elapsed.start();
    ChildProcess child;
    QByteArray output;
    bool overflow = false;
    child.setOutputHandler([&](QByteArrayView chunk) {
        if (overflow)
            return;
        // Tested before appending, so output never grows beyond 4 + 2,097,152 bytes. The flag
        // outlives the closed pipe and turns the run into an invalid reply below.
        if (output.size() + chunk.size() > 4 + ChromeTabPlugin::maxFrameBody) {
            overflow = true;
            child.closeOutput();
            return;
        }
        output.append(chunk);
    });
    ChildProcess::Launch launch;
    launch.program = helper;
    launch.arguments = {QStringLiteral("--request")};
    launch.inputPipe = true;
    launch.discardErrors = true;
    child.start(launch);

    // A failed write means the host did not take the whole frame. Its exit is still awaited before
    // the error is thrown, so that the child is not left behind.
    if (!co_await child.writeInput(frame)) {
        child.closeInput();
        co_await child.waitExited();
        throw WorkspaceError(ChromeTabPlugin::closed);
    }
    // Closing the pipe is what shows the host the end of its input.
    if (!child.closeInput())
        throw FileError(QStringLiteral("关闭"), helper, errno);
    co_await child.waitFinished();

    // The host took the request and ended without an answer well before its own wait was over:
    // it was ended, or Chrome closed its port (the extension reloaded or switched off).
    constexpr int relayFailure = 4;
    // This must come before the general test below, which exit status 4 would also fail. Status 4
    // with no output after 3,000 ms is a lost connection; the same after 16,000 ms or more is
    // reported as an invalid reply.
    if (output.isEmpty() && !child.endedBySignal() && child.exitStatus() == relayFailure &&
        elapsed.elapsed() < ChromeTabPlugin::deadlineMs)
        throw WorkspaceError(ChromeTabPlugin::connectionLost);
    // The size test also protects the copy that follows, which reads four bytes.
    if (overflow || child.exitStatus() != 0 || output.size() < 4)
        throw WorkspaceError(ChromeTabPlugin::invalidReply);
    quint32 length = 0;
    std::memcpy(&length, output.constData(), 4);
    // The length is widened before the addition, so a huge value cannot wrap round to a small one
    // on a 64-bit system. A stated length of 10 needs exactly 14 bytes of output; a cut-off frame
    // and trailing bytes are both refused.
    if (qsizetype(length) + 4 != output.size())
        throw WorkspaceError(ChromeTabPlugin::invalidReply);
    const QJsonObject reply = replyObject(output.mid(4));
    const QJsonValue replyID = reply.value(QStringLiteral("id"));
    if (!replyID.isString() || replyID.toString() != id)
        throw WorkspaceError(ChromeTabPlugin::invalidReply);
    const QJsonValue result = reply.value(QStringLiteral("result"));
    const QJsonValue error = reply.value(QStringLiteral("error"));
    const QJsonValue moved = reply.value(QStringLiteral("moved"));
    // Looked at before result and error, so a reply holding "moved" is raised as Moved whatever
    // else it has. Its error text, when there is one, becomes the message.
    if (moved.isString())
        throw ChromeTabPlugin::Moved(error.isString() ? error.toString() : ChromeTabPlugin::failed, moved.toString());
    // A result wins over an error in the same reply. The additions are optional: a missing "url"
    // gives an empty string, a missing array an empty list, and entries of the wrong type are
    // skipped without failing the operation.
    if (result.isString()) {
        QStringList frames;
        for (const QJsonValue& frame : reply.value(QStringLiteral("frames")).toArray())
            if (frame.isString())
                frames.append(frame.toString());
        QList<ChromeTabPlugin::Reached> reached;
        for (const QJsonValue& entry : reply.value(QStringLiteral("reached")).toArray()) {
            const QJsonValue url = entry.toObject().value(QStringLiteral("url"));
            const QJsonValue ip = entry.toObject().value(QStringLiteral("ip"));
            if (url.isString() && ip.isString())
                reached.append({url.toString(), ip.toString()});
        }
        co_return ChromeTabPlugin::Reply{result.toString(), reply.value(QStringLiteral("url")).toString(), frames,
                                         reached};
    }
    if (error.isString())
        throw WorkspaceError(error.toString());
    throw WorkspaceError(ChromeTabPlugin::failed);
}

// Runs the exchange apart from its caller and hands its outcome to wait.
QCoro::Task<> settle(OneShotWait<ChromeTabPlugin::Reply> wait, QString helper, QByteArray frame, QString id)
{
    // The task is launched without anyone awaiting it, so every exception has to go into wait;
    // otherwise the caller would never learn of the failure.
    try {
        wait.complete(co_await exchange(std::move(helper), std::move(frame), std::move(id)));
    } catch (...) {
        wait.fail(std::current_exception());
    }
}

// Asks the extension to drop the request with this id; any failure is dropped too.
QCoro::Task<> stop(QString helper, QString id)
{
    // The cancel has an id of its own, because exchange accepts only a reply echoing the id it was
    // given. The operation to drop is named in "request".
    QJsonObject object{{QStringLiteral("op"), QStringLiteral("cancel")}, {QStringLiteral("request"), id}};
    const QString own = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    object.insert(QStringLiteral("id"), own);
    // JSON numbers are doubles, which hold today's millisecond counts exactly: about 1.8e12, far
    // below 2^53.
    object.insert(QStringLiteral("until"), double(Clock::current().now().toMSecsSinceEpoch() + ChromeTabPlugin::deadlineMs));
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    try {
        co_await exchange(std::move(helper), lengthField(quint32(body.size())) + body, own);
    } catch (...) {
        // The bridge is gone, or the operation had ended.
    }
}

}  // namespace

ChromeTabPlugin::Setup ChromeTabPlugin::Setup::standard()
{
    Setup setup;
    setup.folder = apppaths::chromeBridge();
    setup.manifests = apppaths::chromeManifests();
    const AppLayout layout = AppLayout::current();
    // Without a host both paths stay unset. prepare then throws missingExtension, and
    // placedRequest throws missingHelper once it has found the socket.
    if (!layout.chromeHost.isEmpty()) {
        setup.helper = layout.chromeHost;
        setup.extension = layout.chromeExtension;
    }
    setup.origin = QStringLiteral(TAMSEL_CHROME_EXTENSION_ORIGIN);
    // Without a file manager on the bus the folder opens with the desktop's default program.
    setup.reveal = [](const QString& folder) {
        filereveal::showItem(folder, QDBusConnection::sessionBus(), [folder] { filereveal::openFolder(folder); });
    };
    setup.chrome = [] { return chromeapp::program(); };
    setup.launch = [](const QString& program, const QStringList& arguments) { chromeapp::open(program, arguments); };
    // The profiles whose browser reads these manifests: the extension is loaded there.
    QStringList profiles;
    // Two steps up from the manifest: P/NativeMessagingHosts/x.json gives P. The list is captured
    // by value below, since the callback outlives this function.
    for (const QString& manifest : setup.manifests)
        profiles.append(QFileInfo(QFileInfo(manifest).absolutePath()).absolutePath());
    setup.browserRunning = [profiles] { return chromeapp::running(profiles); };
    return setup;
}

bool ChromeTabPlugin::manifestInstalled() const
{
    // One manifest is enough to count as prepared, and its contents are not compared with what
    // prepare would write now.
    for (const QString& manifest : m_setup.manifests)
        if (QFileInfo::exists(manifest))
            return true;
    return false;
}

QString ChromeTabPlugin::notConnectedText(const QString& browser)
{
    return QStringLiteral("本机尚未连到 Chrome 扩展。请确认已打开 ") + browser +
           QStringLiteral("，并在 chrome://extensions/ 启用或刷新「Tamsel · 浏览器代理」扩展。");
}

QString ChromeTabPlugin::neverLoadedText(const QString& browser)
{
    return QStringLiteral("本机尚未连到 Chrome 扩展：扩展还没有在 ") + browser + QStringLiteral(" 中加载过。请在 ") + browser +
           QStringLiteral(" 打开 chrome://extensions/，开启右上角「开发者模式」，点击「加载已解压的扩展程序」选择 ChromeExtension 文件夹。");
}

QString ChromeTabPlugin::browserGoneText(const QString& browser)
{
    return browser + QStringLiteral(" 没有在运行。请先打开 ") + browser + QStringLiteral("，Tamsel 的扩展会自动连接。");
}

bool ChromeTabPlugin::hostReachable() const
{
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    // The path must leave room for the terminating zero, which the copy below includes. With
    // Linux's 108-byte sun_path, 107 bytes fit and 108 are refused.
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // EAGAIN means a listener whose queue is full, so a host is there. A socket file left behind
    // with no listener gives ECONNREFUSED and counts as unreachable. errno has to be read before
    // close, which may change it.
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                         errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return reached;
}

QString ChromeTabPlugin::browserName() const
{
    return chromeapp::name(m_setup.chrome ? m_setup.chrome() : std::nullopt);
}

QString ChromeTabPlugin::missingConnection() const
{
    // The tests run from the most basic requirement to the last, and the first one that fails
    // chooses the text. Swapped, they would tell a user whose browser is closed to load an
    // extension that may already be there.
    if (!manifestInstalled())
        return notPrepared;
    const QString browser = browserName();
    if (m_setup.browserRunning && !m_setup.browserRunning())
        return browserGoneText(browser);
    // The host takes its lock file as it first starts, which the extension makes it do.
    if (!QFileInfo::exists(m_setup.folder + QStringLiteral("/bridge.lock")))
        return neverLoadedText(browser);
    return notConnectedText(browser);
}

QByteArray ChromeTabPlugin::manifest(const QString& helper) const
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), QStringLiteral("com.tamsel.chrome"));
    object.insert(QStringLiteral("description"), QStringLiteral("Tamsel autonomous Chrome CDP agent"));
    object.insert(QStringLiteral("type"), QStringLiteral("stdio"));
    object.insert(QStringLiteral("path"), helper);
    // Chrome starts the host only for extensions listed here, so an origin that differs from the
    // loaded extension's leaves it unable to connect.
    object.insert(QStringLiteral("allowed_origins"), QJsonArray{m_setup.origin});
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void ChromeTabPlugin::prepare() const
{
    // Host and extension are both checked before anything is written, so an incomplete
    // installation leaves the disk as it was.
    if (!isExecutableFile(m_setup.helper))
        throw WorkspaceError(missingExtension);
    if (!m_setup.extension || !QFileInfo(*m_setup.extension + QStringLiteral("/manifest.json")).isFile())
        throw WorkspaceError(missingExtension);
    privatefolders::make(m_setup.folder);
    const QByteArray contents = manifest(*m_setup.helper);
    for (const QString& path : m_setup.manifests) {
        const QString parent = QFileInfo(path).absolutePath();
        // The folder has to exist before the file can be written into it. An error in this loop
        // ends prepare, and manifests already written stay in place.
        privatefolders::make(parent);
        atomicfile::write(path, contents, {.mode = 0600});
    }
    if (m_setup.reveal)
        m_setup.reveal(*m_setup.extension);
    const std::optional<QString> chrome = m_setup.chrome ? m_setup.chrome() : std::nullopt;
    if (chrome && m_setup.launch) {
        try {
            m_setup.launch(*chrome, {QStringLiteral("chrome://extensions/")});
            // Recorded only once launch has returned, so a browser that failed to start does not
            // make diagnosis wait for it.
            browserStarts()[m_setup.folder].start();
        } catch (const std::exception&) {
            // Opening the page only guides the user; the bridge is installed.
        }
    }
}

QCoro::Task<QString> ChromeTabPlugin::request(QString op, Arguments arguments, CancellationToken token) const
{
    // Keeps the text alone: the tab's address, frames and reached addresses are dropped, so a
    // caller that must judge where the tab is needs placedRequest. Exceptions pass through
    // unchanged.
    co_return (co_await placedRequest(std::move(op), std::move(arguments), std::move(token))).result;
}

QCoro::Task<ChromeTabPlugin::Reply> ChromeTabPlugin::placedRequest(QString op, Arguments arguments,
                                                                   CancellationToken token) const
{
    // Only the file's existence is tested. A socket that nobody serves passes here and shows
    // itself as a failed exchange.
    if (!QFileInfo::exists(socketPath()))
        throw WorkspaceError(missingConnection());
    if (!m_setup.helper)
        throw WorkspaceError(missingHelper);
    token.throwIfCancelled();

    QJsonObject object;
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
        object.insert(it.key(), it.value());
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    object.insert(QStringLiteral("op"), op);
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("until"), double(Clock::current().now().toMSecsSinceEpoch() + deadlineMs));
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // The limit counts UTF-8 bytes, not characters: a Chinese character usually takes three, so
    // some 21,000 of them fill a request. It also keeps the size well within the 32-bit length
    // field.
    if (body.size() > maxRequestBytes)
        throw WorkspaceError(tooLong);

    OneShotWait<Reply> wait;
    // Launched, not awaited, so that the token can end the wait below while the child runs on.
    // settle takes its arguments by value because it may outlast this call.
    async::launch(settle(wait, *m_setup.helper, lengthField(quint32(body.size())) + body, id));
    bool stopped = false;
    Reply result;
    try {
        result = co_await wait.wait(token);
    } catch (const Cancelled&) {
        stopped = true;
    } catch (const WorkspaceError& error) {
        // No answer because the browser itself went away: say that, not that the extension is off.
        if ((error.message() == invalidReply || error.message() == connectionLost) && m_setup.browserRunning &&
            !m_setup.browserRunning())
            throw WorkspaceError(browserGoneText(browserName()));
        // Moved is a WorkspaceError too and comes through this handler. The bare rethrow keeps its
        // type, so callers can still catch it as Moved.
        throw;
    }
    // The token is tested even after a reply has arrived: a result that comes in as the user
    // cancels is dropped, and the caller sees Cancelled.
    if (stopped || token.isCancelled()) {
        // The extension answers the stopped operation at once, so that the next one need not wait for it.
        async::launch(stop(*m_setup.helper, id));
        throw Cancelled();
    }
    co_return result;
}

QCoro::Task<QString> ChromeTabPlugin::selectSite(QString site, std::function<void()> check, CancellationToken token,
                                                 QString conversation) const
{
    // check refuses by throwing. It runs again after the reply because what it tests may have
    // changed during the wait.
    check();
    Arguments arguments{{QStringLiteral("site"), site}};
    if (!conversation.isEmpty())
        arguments.insert(QStringLiteral("conversation"), conversation);
    const QString answer = co_await request(QStringLiteral("chooseSite"), std::move(arguments), token);
    check();
    const QString prefix = QStringLiteral("selected ");
    if (!answer.startsWith(prefix))
        throw WorkspaceError(noTab);
    // "selected A1 B2" yields "A1", and "selected " with nothing after it yields a new UUID. A
    // bare "selected" lacks the prefix's space and has already ended in noTab.
    const QStringList pieces = answer.mid(prefix.size()).split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        co_return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    co_return pieces.first();
}

QCoro::Task<QString> ChromeTabPlugin::diagnosis() const
{
    if (!m_setup.chrome || !m_setup.chrome())
        co_return noBrowser;
    if (!manifestInstalled() || !isExecutableFile(m_setup.helper))
        co_return installGuide;
    // The browser prepare() started a moment ago is given the time to come up.
    while (m_setup.browserRunning && !m_setup.browserRunning() &&
           browserStarts().value(m_setup.folder).isValid() &&
           browserStarts().value(m_setup.folder).elapsed() < browserStartMs) {
        using namespace std::chrono_literals;
        // Looks again every 250 ms, so about 60 times at most within the 15 s. A folder with no
        // recorded start has an invalid timer and is not waited for.
        co_await QCoro::sleepFor(250ms);
    }
    if (!QFileInfo::exists(socketPath()))
        co_return missingConnection();
    // The probe calls back through this pointer, so the plugin must stay alive until the report is
    // finished.
    const ChromeTabPlugin* self = this;
    co_return co_await connectionReport([self](QString op) { return self->request(std::move(op)); });
}

QCoro::Task<QString> ChromeTabPlugin::connectionReport(Probe probe)
{
    QString ready;
    try {
        ready = co_await probe(QStringLiteral("ping"));
    } catch (...) {
        // Every exception becomes a text here and at the status probe, which lets diagnosis return
        // an answer where request would throw.
        co_return handshakeFailed;
    }
    // Any answer but exactly "ready" counts as no connection, and the tab is then not asked about.
    if (ready != u"ready")
        co_return notConnected;
    QString status;
    try {
        status = co_await probe(QStringLiteral("status"));
    } catch (...) {
        co_return noActivePage;
    }
    // Split once at the first space, empty pieces dropped; the last piece is the address.
    QString address = status;
    if (const qsizetype space = status.indexOf(u' '); space >= 0) {
        const QString rest = status.mid(space + 1);
        address = rest.isEmpty() ? status.left(space) : rest;
    }
    const QUrl url(address, QUrl::StrictMode);
    // The host is tested as well because "about:blank" is a valid address without one.
    if (!url.isValid() || url.host().isEmpty())
        co_return noActivePage;
    co_return QStringLiteral("Chrome 浏览器代理已就绪（CDP 真机模式），当前活动网站：") + url.host() + QStringLiteral("。");
}

bool ChromeTabPlugin::diagnosticRequest(const QString& text)
{
    // Anchored at both ends, so the whole text must be the question, and the closing word is
    // required: "chrome插件状态" matches, while "chrome插件" alone does not.
    static const IcuRegex pattern(QString::fromUtf8(
        "^(?:请|帮我|请帮我)?(?:操作|控制|连接|检查|查看|诊断)?(?:一下)?(?:我|我的)?(?:外部浏览器|chrome(?:浏览器)?|谷歌浏览器)"
        "(?:的)?(?:插件|扩展|操作|共享|连接)?(?:状态|诊断|为什么失败|为什么用不了|怎么用不了|无法连接|连接失败|用不了|没反应)$"));
    static const QString dropped = QStringLiteral("？?！!。");
    // Lowercasing keeps every other character: a text of more of them than the longest request is none.
    constexpr qsizetype longestRequest = 256;
    qsizetype others = 0;
    // Stops at the 257th counted character, so a long message is turned away before it is
    // lowercased and matched.
    for (const QChar c : text)
        if (!c.isSpace() && !dropped.contains(c) && ++others > longestRequest)
            return false;
    QString kept;
    // The pattern holds only lower case, with no spaces or closing marks, so the text is brought
    // to that form first: "Chrome 用不了！" becomes "chrome用不了".
    for (const QChar c : LoweredText::of(text))
        if (!c.isSpace() && !dropped.contains(c))
            kept.append(c);
    return pattern.contains(kept);
}
