#include "ui/app/TamselApp.h"

#include "base/Async.h"
#include "confined/ConfinedCommand.h"
#include "drive/DriveLibraryAccount.h"
#include "inspector/InspectorItems.h"
#include "library/LibrarySpaceStore.h"
#include "platform/AppPaths.h"
#include "platform/FontConfigAhead.h"
#include "platform/ReduceMotion.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/ShellPath.h"
#include "platform/TrustedRoots.h"
#include "platform/UserDefaults.h"
#include "projects/ProjectTerminals.h"
#include "provider/Connections.h"
#include "roles/GroupBroadcast.h"
#include "store/AppUpdates.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "store/WorkspaceEnvironment.h"
#include "store/WorkspaceSessions.h"
#include "store/WorkspaceTerminals.h"
#include "studio/StudioConversationContext.h"
#include "studio/StudioTestRuns.h"
#include "studio/StudioVerification.h"
#include "tools/LeftConfinedRuns.h"
#include "turns/ConfinedScanAhead.h"
#include "ui/app/AppTurnStack.h"
#include "ui/app/AppWiring.h"
#include "ui/app/DeferredIconStyle.h"
#include "ui/kit/ToolTipWidth.h"
#include "ui/browser/BrowserPane.h"
#include "ui/customize/CustomizeModule.h"
#include "ui/drive/DrivePaneModule.h"
#include "ui/kit/InterfaceSettings.h"
#include "ui/kit/TamselMark.h"
#include "ui/kit/StartIcons.h"
#include "ui/library/LibraryModule.h"
#include "ui/library/LibraryWindowPrompts.h"
#include "ui/navigation/MainWindowSize.h"
#include "ui/projects/ProjectDesk.h"
#include "ui/review/MoreReviewDesk.h"
#include "ui/roles/RolesArea.h"
#include "ui/settings/AccountQuotaUpdates.h"
#include "ui/skins/AppSkinPage.h"
#include "ui/window/DesktopView.h"
#include "ui/window/SettingsSheet.h"
#include "ui/window/UpdateAlerts.h"
#include "ui/window/WindowChromeAnchor.h"
#include "ui/window/WorkbenchHost.h"
#include "web/Browser.h"
#include "web/ChromeTabPlugin.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QThreadPool>
#include <future>
#include <memory>
#include <utility>
#include <QTimer>
#include <QTranslator>

#ifndef TAMSEL_UPDATE_HOST
#define TAMSEL_UPDATE_HOST ""
#endif

namespace {

// The font applyAppFont() set before the toolkit's font database was filled.
struct PendingAppFont {
    QString family;
    QFont previous;
    std::shared_future<void> filled;  // the pool's fill, waited for before the database is asked
};

std::optional<PendingAppFont>& pendingAppFont()
{
    static std::optional<PendingAppFont> pending;
    return pending;
}

QList<std::function<void()>>& terminationSteps()
{
    static QList<std::function<void()>> steps;
    return steps;
}

// Tells the update checker whenever the main window becomes the active one.
class ActivationWatcher : public QObject {
public:
    ActivationWatcher(AppUpdates& updates, QObject* parent) : QObject(parent), m_updates(updates) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            m_updates.presentWhenReady();
        return QObject::eventFilter(watched, event);
    }

private:
    AppUpdates& m_updates;
};

// Runs done once the watched window has painted for the first time.
class FirstPaintWatcher : public QObject {
public:
    FirstPaintWatcher(QWidget* window, std::function<void()> done) : QObject(window), m_done(std::move(done))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_done) {
            watched->removeEventFilter(this);
            // After this paint has reached the screen.
            QTimer::singleShot(0, parent(), std::exchange(m_done, {}));
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_done;
};

AppUpdateFeed configuredFeed()
{
    const QString host = QStringLiteral(TAMSEL_UPDATE_HOST);
    return host.isEmpty() ? AppUpdateFeed{} : AppUpdateFeed::forHost(host);
}

}  // namespace

void TamselApp::addTerminationStep(std::function<void()> step)
{
    terminationSteps().append(std::move(step));
}

void TamselApp::applyAppFont(const QString& family)
{
    fontconfigahead::finish();  // the set-up started with the program, if any
    confirmAppFont();
    const QFont previous = QApplication::font();
    // Named so by fontconfig, the family is set at once and the toolkit's font
    // database is filled on a thread meanwhile (the first text waits for it);
    // confirmAppFont() keeps it if that database lists it. Else it decides now.
    if (fontconfigahead::namesFamily(family).value_or(false)) {
        auto fill = std::make_shared<std::promise<void>>();
        std::shared_future<void> filled = fill->get_future().share();
        QThreadPool::globalInstance()->start([fill] {
            QFontDatabase::families();
            fill->set_value();
        });
        pendingAppFont() = PendingAppFont{family, previous, std::move(filled)};
    } else if (!QFontDatabase::families().contains(family)) {
        return;
    }
    QFont font(family);
    font.setPixelSize(13);
    QApplication::setFont(font);
}

void TamselApp::confirmAppFont()
{
    const std::optional<PendingAppFont> pending = std::exchange(pendingAppFont(), std::nullopt);
    if (pending)
        pending->filled.wait();
    if (pending && !QFontDatabase::families().contains(pending->family))
        QApplication::setFont(pending->previous);
}

bool TamselApp::installToolkitTranslations(const QLocale& locale)
{
    static QTranslator translator;
    QCoreApplication::removeTranslator(&translator);
    if (!translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

void TamselApp::preferLightScheme()
{
    QApplication::setPalette(QApplication::style()->standardPalette());
}

TamselApp::TamselApp(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    UserDefaults& defaults = m_options.defaults ? *m_options.defaults : UserDefaults::standard();
    WorkspaceEnvironment environment = WorkspaceEnvironment::standard();
    environment.defaults = &defaults;
    environment.repairs.recoverLastRollCall = GroupBroadcast::recoverLastRollCall;
    environment.skinDefaults = &defaults;
    if (m_options.historyOverride)
        environment.historyOverride = m_options.historyOverride;
    if (m_options.keychain)
        environment.keychain = m_options.keychain;
    m_workspace = std::make_unique<Workspace>(std::move(environment));
    m_workspace->sessions().setInspectorItemsBuilder(inspectoritems::builder());
    m_settings = std::make_unique<InterfaceSettings>(defaults);
    m_updates = std::make_unique<AppUpdates>(m_options.version, defaults, configuredFeed());
    m_updates->setPresenter(UpdateAlerts::presenter(*m_updates, [this] { return m_window.get(); }));

    DeferredIconStyle::install();
    ToolTipWidth::install();
    m_window = std::make_unique<QMainWindow>();
    m_window->setObjectName(QStringLiteral("MainWindow"));
    m_window->setWindowTitle(QStringLiteral("Tamsel"));
    Keychain& keychain = m_options.keychain ? *m_options.keychain : SecretServiceKeychain::shared();
    m_turnStack = std::make_unique<AppTurnStack>(*m_workspace, defaults, keychain, m_window.get());
    addTerminationStep([workspace = QPointer<Workspace>(m_workspace.get())] {
        if (workspace)
            workspaceterminals::of(*workspace).closeAllNow();
    });
    appwiring::installStudioContext(*m_workspace);
    // The test terminals close first, then every manual test run stops.
    addTerminationStep([workspace = QPointer<Workspace>(m_workspace.get())] {
        if (!workspace)
            return;
        StudioTestRuns& tests = StudioTestRuns::of(*workspace);
        tests.terminals().closeAllNow();
        tests.cancelAll();
    });
    addTerminationStep([stack = QPointer<AppTurnStack>(m_turnStack.get())] {
        if (stack)
            stack->stopBackgroundCommands();
    });
    // A card-less run still going leaves the folder as it was: its layer is dropped, and its record says so.
    addTerminationStep([workspace = QPointer<Workspace>(m_workspace.get())] {
        if (workspace)
            leftconfinedruns::dropAtQuit(*workspace);
    });
    m_library = std::make_unique<LibrarySpaceStore>(apppaths::librarySpace());
    // An index that was not read is named at start, not only in the library's view.
    if (const std::optional<QString>& issue = m_library->issue())
        m_workspace->addNotice(*issue);
    m_libraryPrompts = std::make_unique<LibraryWindowPrompts>(m_window.get());
    m_library->setPrompts(m_libraryPrompts.get());
    confirmAppFont();
    m_view = new DesktopView(*m_workspace, *m_settings, appwiring::windowServices(*m_turnStack, defaults),
                             m_window.get());
    m_view->setLibrary(m_library.get());
    appwiring::wireBrowser(*m_view, m_turnStack->browser());
    m_window->setCentralWidget(m_view);
    m_window->setMinimumSize(MainWindowSize::minimumWidth, MainWindowSize::minimumHeight);
    const QScreen* screen = QGuiApplication::primaryScreen();
    m_window->resize(MainWindowSize::preferredSize(screen ? QRectF(screen->availableGeometry()) : QRectF()));
    new WindowChromeAnchor(m_window.get(), defaults);
    m_settingsSheet = new SettingsSheet(*m_workspace, *m_settings, m_window.get(), [this](const QUuid& id) {
        m_settingsSheet->close();
        m_view->openArchive(id);
    }, this);
    m_view->setAccountButton(&m_settingsSheet->monitor(), [this] { m_settingsSheet->open(SettingsPage::connections); });
    // The balance the account buttons show, asked for while the window's content is shown.
    (new AccountQuotaUpdates(m_workspace->connections(), m_workspace->models(), m_settingsSheet->monitor(), m_view))
        ->follow(m_view);
    m_window->installEventFilter(new ActivationWatcher(*m_updates, this));
    buildMenus();

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                m_updates->presentWhenReady();
        });
        connect(app, &QCoreApplication::aboutToQuit, this, &TamselApp::terminate);
    }
}

TamselApp::~TamselApp()
{
    appwiring::uninstallCustomization();
    appwiring::uninstallStudioContext();
    terminate();
    m_window.reset();
}

void TamselApp::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    for (const auto& step : terminationSteps())
        step();
    // A reply still streaming keeps what arrived, marked cut off.
    if (m_workspace->sessions().keepStreamedReplies())
        m_workspace->saveCoalescing();
    // Every change was handed to the writer when it was made; the last ones reach the disk before the end.
    m_workspace->flushNow();
}

QCoro::Task<> TamselApp::start()
{
    QPointer<TamselApp> self(this);
    // The start-up save waits for the window's first paint (or a few seconds
    // when no paint comes), so that its encoding does not slow that paint.
    m_workspace->holdStartupSave();
    // What the first rows read once (the desktop's animation setting, read
    // through gio and dconf, and the test summaries' patterns) is made ready
    // on a thread.
    const auto prepareRows = [] {
        QThreadPool::globalInstance()->start([] {
            reducemotion::prepare();
            StudioVerification::passedTests(QString());
        });
    };
    co_await m_workspace->load();
    if (!self)
        co_return;
    // With a conversation shown, while its rows are built; else after the first paint.
    const bool rowsShown = m_workspace->selected().has_value();
    if (rowsShown)
        prepareRows();
    // What a crash or kill left of card-less runs goes, noted in their records.
    async::launch(leftconfinedruns::recover(*m_workspace));
    m_view->refreshNow();
    QPointer<Workspace> workspace(m_workspace.get());
    QPointer<QMainWindow> window(m_window.get());
    // What waits for the first paint: the save, the window's icon and the
    // scan of the desktop's folders for the first turn (once, whichever of
    // the two calls comes first).
    auto release = [workspace, window, turns = QPointer<AppTurnStack>(m_turnStack.get()),
                    done = std::make_shared<bool>(false), rowsShown, prepareRows] {
        if (std::exchange(*done, true))
            return;
        if (!rowsShown)
            prepareRows();
        StartIcons::process().firstFrameDone();
        if (workspace)
            workspace->releaseStartupSave();
        // Drawing the icon and sending it to the window system costs a few ms.
        if (window && !window->testAttribute(Qt::WA_SetWindowIcon))
            window->setWindowIcon(TamselMark::icon());
        if (turns)
            turns->warmEnvironment();
        // SSL_CERT_FILE and SSL_CERT_DIR, read on a thread (the program starts
        // the read as it starts); the first TLS connection waits for them.
        trustedroots::load();
        // The PATH of the user's shells, which the scoped mode judges by, read on a thread.
        shellpath::start();
        // What the first card-less run is shown of the toolchains, looked through ahead.
        confinedcommand::warmToolchains();
        // And the scan of the selected conversation's folders, in the scoped mode.
        if (workspace)
            new ConfinedScanAhead(*workspace, workspace);
        // The reviewer choices need to know which connections have keys.
        if (workspace)
            async::launch(workspace->connections().learnKeys());
    };
    new FirstPaintWatcher(m_window.get(), release);
    QTimer::singleShot(3000, m_workspace.get(), release);
    m_window->show();
    if (m_options.checkUpdates)
        m_updates->start();
}

void TamselApp::buildMenus()
{
    QMenuBar* bar = m_window->menuBar();
    QMenu* app = bar->addMenu(QStringLiteral("Tamsel"));
    m_checkUpdates = app->addAction(QStringLiteral("检查更新…"));
    connect(m_checkUpdates, &QAction::triggered, this, [this] { async::launch(m_updates->check(true)); });
    app->addSeparator();
    m_openSettings = app->addAction(QStringLiteral("设置…"));
    m_openSettings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    connect(m_openSettings, &QAction::triggered, this, [this] { m_settingsSheet->open(SettingsPage::general); });
    app->addSeparator();
    QAction* quit = app->addAction(QStringLiteral("退出 Tamsel"));
    quit->setShortcut(QKeySequence::Quit);
    // From whichever window has the focus: a window the settings block (its
    // menu bar clicked) gets no key of a window-wide shortcut.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    // The settings, which block the window and its menu, take the shortcut
    // too; they close before the app quits.
    m_settingsSheet->addAppCommand(quit);
    connect(quit, &QAction::triggered, this, [this] {
        m_settingsSheet->close();
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });

    QMenu* file = bar->addMenu(QStringLiteral("文件"));
    m_newChat = file->addAction(QStringLiteral("新对话"));
    m_newChat->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    connect(m_newChat, &QAction::triggered, this, [this] { ConversationActions::of(*m_workspace).newChat(); });

    QMenu* terminal = bar->addMenu(QStringLiteral("终端"));
    m_terminal = terminal->addAction(QStringLiteral("显示或隐藏对话终端"));
    m_terminal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_QuoteLeft));
    connect(m_terminal, &QAction::triggered, this,
            [this] { async::launch(ConversationActions::of(*m_workspace).toggleChatTerminal(false)); });

    connect(m_updates.get(), &AppUpdates::checkingChanged, this, &TamselApp::updateMenus);
    connect(m_workspace.get(), &Workspace::areaChanged, this, &TamselApp::updateMenus);
    connect(m_workspace.get(), &Workspace::selectedChanged, this, &TamselApp::updateMenus);
    updateMenus();
}

void TamselApp::updateMenus()
{
    const bool checking = m_updates->checking();
    m_checkUpdates->setText(checking ? QStringLiteral("正在检查更新…") : QStringLiteral("检查更新…"));
    m_checkUpdates->setEnabled(!checking);
    m_terminal->setEnabled(m_workspace->area() == Area::chat && m_workspace->selected().has_value());
}
