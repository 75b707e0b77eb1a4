/*
 * Builds the Google account dialog and runs at most one browser sign-in at a time from it. The
 * constructor creates the connected part, the sign-in part, the waiting row and the problem label
 * once; sync then decides what is visible from the account, m_reconnecting, m_task and m_problem,
 * so code that changes one of these calls sync afterwards. A sign-in goes through start, which
 * ties a coroutine to a token from m_task and closes the dialog on success. Removing the
 * connection runs as a separate coroutine that m_task does not track.
 */
#include "ui/drive/DriveLibrarySignIn.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "drive/DriveLibraryAccount.h"
#include "drive/DriveOAuth.h"
#include "mcp/PluginOAuth.h"
#include "mcp/signin/PluginBroker.h"
#include "platform/UserDefaults.h"
#include "ui/kit/DestructiveConfirmation.h"
#include "ui/kit/Icons.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Forces plain text, so a "<" in a client ID or a message is shown as typed and not read as
// markup. The dimmed look is the palette's placeholder colour, copied into the text role when the
// label is made.
QLabel* secondary(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

}  // namespace

// Both the connected and the sign-in part are built whatever the account's state, since the sheet
// can move between them while open. The sync at the end must stay last: it dereferences the
// widgets made above it.
DriveLibrarySignIn::DriveLibrarySignIn(DriveLibraryAccount& account, QWidget* parent) : QDialog(parent), m_account(account)
{
    setObjectName(QStringLiteral("DriveLibrarySignIn"));
    setWindowTitle(QStringLiteral("Google Drive"));
    // The ideal width; the height follows the content.
    setFixedWidth(350);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Google Drive"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("DriveSignInClose"));
    close->setAutoRaise(true);
    close->setIcon(icons::icon(QStringLiteral("xmark"), 13, palette().color(QPalette::WindowText)));
    close->setAccessibleName(QStringLiteral("关闭账号设置"));
    close->setToolTip(QStringLiteral("关闭账号设置"));
    header->addWidget(close);
    layout->addLayout(header);
    // QDialog::reject ends in done, so the cross also cancels a running sign-in.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    m_connectedPart = new QWidget(this);
    auto* connectedLayout = new QVBoxLayout(m_connectedPart);
    connectedLayout->setContentsMargins(0, 0, 0, 0);
    connectedLayout->setSpacing(16);
    auto* status = new QHBoxLayout;
    auto* mark = new QLabel(m_connectedPart);
    mark->setPixmap(icons::pixmap(QStringLiteral("checkmark.circle"), 16, palette().color(QPalette::WindowText), devicePixelRatioF()));
    status->addWidget(mark);
    status->addWidget(new QLabel(QStringLiteral("账号已连接"), m_connectedPart));
    status->addStretch(1);
    connectedLayout->addLayout(status);
    connectedLayout->addWidget(
        secondary(QStringLiteral("Tamsel 通过 Google Drive API 读取文件列表，选中的文件可以导入资料空间。"), m_connectedPart));
    auto* buttons = new QHBoxLayout;
    auto* switchAccount = new QPushButton(QStringLiteral("切换或重新授权…"), m_connectedPart);
    switchAccount->setObjectName(QStringLiteral("DriveSignInSwitch"));
    auto* remove = new QPushButton(QStringLiteral("移除本机连接"), m_connectedPart);
    remove->setObjectName(QStringLiteral("DriveSignInRemove"));
    QPalette destructive = remove->palette();
    destructive.setColor(QPalette::ButtonText, QColor(0xC0, 0x39, 0x2B));
    remove->setPalette(destructive);
    buttons->addWidget(switchAccount);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    connectedLayout->addLayout(buttons);
    layout->addWidget(m_connectedPart);
    // Only changes the view: nothing is asked of the account here. The flag stays raised for the
    // life of the dialog, so cancelling the sign-in that follows leaves the sign-in part on
    // screen.
    connect(switchAccount, &QPushButton::clicked, this, [this] {
        m_reconnecting = true;
        sync();
    });
    connect(remove, &QPushButton::clicked, this, &DriveLibrarySignIn::confirmRemoval);

    m_signInPart = new QWidget(this);
    auto* signInLayout = new QVBoxLayout(m_signInPart);
    signInLayout->setContentsMargins(0, 0, 0, 0);
    signInLayout->setSpacing(16);
    signInLayout->addWidget(secondary(QStringLiteral("在默认浏览器中登录 Google，授权后会自动返回连接结果。"), m_signInPart));
    m_signIn = new QPushButton(QStringLiteral("在浏览器中登录 Google"), m_signInPart);
    m_signIn->setObjectName(QStringLiteral("DriveSignInStart"));
    m_signIn->setDefault(true);
    signInLayout->addWidget(m_signIn, 0, Qt::AlignLeft);
    m_clientGuide = secondary(
        QStringLiteral("登录需要你自己的 Google 桌面 OAuth 客户端：在 Google Cloud 控制台中启用 Google Drive API，"
                       "在“API 和服务 → 凭据”中创建类型为“桌面应用”的 OAuth 客户端 ID，下载它的 JSON 文件，再在这里选择。"),
        m_signInPart);
    m_clientGuide->setObjectName(QStringLiteral("DriveSignInClientGuide"));
    signInLayout->addWidget(m_clientGuide);
    m_clientLabel = secondary(QString(), m_signInPart);
    m_clientLabel->setObjectName(QStringLiteral("DriveSignInClient"));
    m_clientLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    signInLayout->addWidget(m_clientLabel);
    m_clientButton = new QPushButton(m_signInPart);
    m_clientButton->setObjectName(QStringLiteral("DriveSignInClientFile"));
    signInLayout->addWidget(m_clientButton, 0, Qt::AlignLeft);
    layout->addWidget(m_signInPart);
    connect(m_clientButton, &QPushButton::clicked, this, &DriveLibrarySignIn::chooseClientFile);
    // Captures the account and not the dialog, so the operation itself does not depend on the
    // sheet being alive. The account has to outlive the coroutine.
    connect(m_signIn, &QPushButton::clicked, this, [this] {
        DriveLibraryAccount* account = &m_account;
        start([account](CancellationToken cancel) { return account->signInFromBrowser(cancel); });
    });

    m_waiting = new QWidget(this);
    auto* waitingLayout = new QHBoxLayout(m_waiting);
    waitingLayout->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(m_waiting);
    // A range from 0 to 0 turns the bar into a busy indicator, as the length of the wait is
    // unknown.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 8);
    waitingLayout->addWidget(spinner);
    waitingLayout->addWidget(secondary(QStringLiteral("等待 Google 授权…"), m_waiting), 1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), m_waiting);
    cancel->setObjectName(QStringLiteral("DriveSignInCancel"));
    waitingLayout->addWidget(cancel);
    layout->addWidget(m_waiting);
    connect(cancel, &QPushButton::clicked, this, &DriveLibrarySignIn::cancelTask);

    m_problemLabel = new QLabel(this);
    m_problemLabel->setObjectName(QStringLiteral("DriveSignInProblem"));
    m_problemLabel->setWordWrap(true);
    m_problemLabel->setTextFormat(Qt::PlainText);
    m_problemLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette red = m_problemLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xC0, 0x39, 0x2B));
    m_problemLabel->setPalette(red);
    layout->addWidget(m_problemLabel);

    connect(&m_account, &DriveLibraryAccount::changed, this, &DriveLibrarySignIn::sync);
    sync();
}

// The child widgets are still alive here, because QObject deletes them in the base destructor, so
// the sync inside cancelTask finds its labels and buttons. It also reads the account, which
// therefore must not be destroyed before the sheet.
DriveLibrarySignIn::~DriveLibrarySignIn()
{
    cancelTask();
}

// Works everything out afresh from the current state, so extra calls do no harm. An account that
// is connected while m_reconnecting is set gives connectedView false, and the sign-in part is
// shown despite the connection.
void DriveLibrarySignIn::sync()
{
    const bool connectedView = m_account.connected() && !m_reconnecting;
    m_connectedPart->setVisible(connectedView);
    m_signInPart->setVisible(!connectedView);
    m_signIn->setEnabled(!m_task.active());
    m_waiting->setVisible(m_task.active());
    // The client the sign-in will use, or how to make one when there is none
    // and no publisher's broker either.
    std::optional<QString> client;
    // Showing the client is a courtesy, so a missing file and one that fails to load end the same
    // way: client stays empty and the sheet offers to choose a file, without reporting an error.
    try {
        const QString file = PluginOAuth::defaultClientFile();
        if (QFileInfo::exists(file))
            client = DriveDesktopClient::load(file).clientID;
    } catch (const std::exception&) {
    }
    const bool broker = UserDefaults::standard().string(PluginBroker::urlKey).has_value();
    // The guide needs both sources to be absent. With a client file the label takes its place;
    // with only a broker address in the settings, guide and label are both hidden.
    m_clientGuide->setVisible(!client && !broker);
    m_clientLabel->setVisible(client.has_value());
    m_clientLabel->setText(client ? QStringLiteral("桌面 OAuth 客户端：") + *client : QString());
    m_clientButton->setText(client ? QStringLiteral("更换客户端文件…") : QStringLiteral("选择客户端文件…"));
    m_clientButton->setEnabled(!m_task.active());
    m_problemLabel->setVisible(m_problem.has_value());
    m_problemLabel->setText(m_problem.value_or(QString()));
    // The parts just shown or hidden change the height, and wrapped labels make it depend on the
    // fixed width. Activating the layout first makes it measure the new state. heightForWidth is
    // -1 when nothing depends on the width, and the size hint is used then.
    if (layout()) {
        layout()->activate();
        resize(width(), heightForWidth(width()) > 0 ? heightForWidth(width()) : sizeHint().height());
    }
}

// A call during a running sign-in is ignored. The request is restarted before sync, so that sync
// sees it as active, shows the waiting row and disables the buttons.
void DriveLibrarySignIn::start(std::function<QCoro::Task<>(CancellationToken)> operation)
{
    if (m_task.active())
        return;
    m_problem.reset();
    const CancellationToken token = m_task.restart();
    sync();
    QPointer<DriveLibrarySignIn> self(this);
    // The coroutine takes its state as parameters, not captures: parameters are kept in the
    // coroutine frame, while captures would die with the temporary lambda at the end of this
    // statement, before the operation resumes.
    async::launch([](QPointer<DriveLibrarySignIn> self, std::function<QCoro::Task<>(CancellationToken)> operation,
                     CancellationToken token) -> QCoro::Task<> {
        std::optional<QString> problem;
        bool succeeded = false;
        try {
            co_await operation(token);
            // An operation may return normally although it was cancelled meanwhile; that must not
            // count as success and close the sheet.
            succeeded = !token.isCancelled();
        } catch (const Cancelled&) {
        } catch (const UserFacingError& error) {
            problem = error.message();
        } catch (...) {
            problem = async::describe(std::current_exception());
        }
        // The dialog may have been deleted during the wait, so self is tested before m_task is
        // touched. When finish refuses the token, this run no longer speaks for the sheet and
        // leaves its state alone.
        if (!self || !self->m_task.finish(token))
            co_return;
        // After a cancellation, an error raised on the way out is no news to the user and is
        // dropped.
        if (token.isCancelled())
            problem.reset();
        self->m_problem = problem;
        self->sync();
        if (succeeded)
            self->accept();
    }(self, std::move(operation), token));
}

// m_signIn stands in for the built interface: while it is null, sync would dereference widgets
// that do not exist yet.
void DriveLibrarySignIn::cancelTask()
{
    m_task.cancel();
    if (m_signIn)
        sync();
}

// QDialog leads accept, reject and the window's close button through here, so this one override
// covers each way of closing. The sign-in is cancelled before the base class hides the dialog and
// emits finished.
void DriveLibrarySignIn::done(int result)
{
    cancelTask();
    QDialog::done(result);
}

// Nothing is removed until the alert's callback runs. On success the sheet closes; a failure
// reported to the user keeps it open with the message shown.
void DriveLibrarySignIn::confirmRemoval()
{
    const DestructiveConfirmation alert{QStringLiteral("DriveSignInRemoveAlert"), QStringLiteral("移除 Google Drive 连接？"),
                                        QStringLiteral("已导入的本地文件仍可打开。"), QString(), QStringLiteral("移除"),
                                        QStringLiteral("DriveSignInRemoveConfirm")};
    alert.open(this, [this] {
        // The account is passed apart from self, so the removal runs to its end even if the sheet
        // is deleted meanwhile. Just the steps that touch the sheet depend on self.
        async::launch([](QPointer<DriveLibrarySignIn> self, DriveLibraryAccount* account) -> QCoro::Task<> {
            try {
                co_await account->disconnect();
            } catch (const UserFacingError& error) {
                if (self) {
                    self->m_problem = error.message();
                    self->sync();
                }
                co_return;
            }
            if (self)
                self->accept();
        }(QPointer<DriveLibrarySignIn>(this), &m_account));
    });
}


// The object name is also the guard against a second chooser: findChild sees the open one, and
// WA_DeleteOnClose takes it away afterwards so the button works again. The dialog opens without
// blocking; a pick arrives through fileSelected, and a cancelled chooser calls nothing.
void DriveLibrarySignIn::chooseClientFile()
{
    if (findChild<QFileDialog*>(QStringLiteral("DriveClientFileChooser")))
        return;
    auto* dialog = new QFileDialog(this, QStringLiteral("选择桌面 OAuth 客户端 JSON"));
    dialog->setObjectName(QStringLiteral("DriveClientFileChooser"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters({QStringLiteral("OAuth 客户端 JSON (*.json)"), QStringLiteral("所有文件 (*)")});
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("选择"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &DriveLibrarySignIn::useClientFile);
    dialog->open();
}

// The button is disabled during a sign-in, but this slot is called later, by the chooser, and so
// checks for itself. The file goes to the same path that sync reads, so the label afterwards names
// the client found there. An older problem is cleared only once the install has succeeded.
void DriveLibrarySignIn::useClientFile(const QString& path)
{
    if (m_task.active())
        return;
    try {
        DriveDesktopClient::install(path, PluginOAuth::defaultClientFile());
        m_problem.reset();
    } catch (const UserFacingError& error) {
        m_problem = error.message();
    } catch (...) {
        m_problem = async::describe(std::current_exception());
    }
    sync();
}
