/*
 * Builds a workspace whose history, projects and library lie in the output folder, joins it to the
 * app's turn stack and shows it in a window that takes no input. The constructor makes the
 * services that showWindow() later moves into the view. close() stops background commands and
 * terminals where the stopping can be awaited; the destructor does so without awaiting when
 * close() was never called, then takes the parts down in a set order and flushes the workspace.
 */
#include "smoke/SmokeScene.h"

#include "inspector/InspectorItems.h"
#include "library/LibrarySpaceStore.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/UserDefaults.h"
#include "projects/ProjectTerminals.h"
#include "roles/GroupBroadcast.h"
#include "shell/BackgroundCommandManager.h"
#include "agent/AgentRuntime.h"
#include "store/Workspace.h"
#include "store/WorkspaceEnvironment.h"
#include "store/WorkspaceSessions.h"
#include "store/WorkspaceTerminals.h"
#include "ui/library/LibraryWindowPrompts.h"
#include "ui/app/AppTurnStack.h"
#include "ui/app/AppWiring.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/InterfaceSettings.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace LiveStudioSmoke {

std::unique_ptr<QWidget> smokeWindow(const QString& title, int width, int height)
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                         Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    window->setWindowTitle(title);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setFocusPolicy(Qt::NoFocus);
    window->setPalette(QApplication::style()->standardPalette());
    window->setAutoFillBackground(true);
    window->setFixedSize(width, height);
    return window;
}

void presentSmokeWindow(QWidget& window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out panels and docks. With 1920 x 1080 available from the
        // origin, a 1280 x 800 window gets its top left corner at 320, 140.
        QRect frame(QPoint(), window.size());
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    window.raise();
}

SmokeScene::SmokeScene(const QString& outputDirectory) : m_output(outputDirectory)
{
    UserDefaults& defaults = UserDefaults::standard();
    WorkspaceEnvironment environment = WorkspaceEnvironment::standard();
    // The overrides must be in place before the environment is moved into the workspace below;
    // changing this variable afterwards would have no effect there.
    environment.historyOverride = QDir(m_output).filePath(QStringLiteral("smoke_history.json"));
    environment.smokeProjectsDirectory = QDir(m_output).filePath(QStringLiteral("projects"));
    environment.repairs.recoverLastRollCall = GroupBroadcast::recoverLastRollCall;
    m_workspace = std::make_unique<Workspace>(std::move(environment));
    m_workspace->sessions().setInspectorItemsBuilder(inspectoritems::builder());
    m_settings = std::make_unique<InterfaceSettings>(defaults);
    m_window = smokeWindow(QStringLiteral("Tamsel"), windowWidth, windowHeight);
    m_window->setObjectName(QStringLiteral("SmokeMainWindow"));
    m_stack = std::make_unique<AppTurnStack>(*m_workspace, defaults, SecretServiceKeychain::shared(), m_window.get());
    appwiring::installStudioContext(*m_workspace);
    m_services = std::make_unique<WindowServices>(appwiring::windowServices(*m_stack, defaults));
}

SmokeScene::~SmokeScene()
{
    appwiring::uninstallCustomization();
    appwiring::uninstallStudioContext();
    // A run that ended before close() leaves nothing running behind it.
    if (!m_closed) {
        m_stack->stopBackgroundCommands();
        workspaceterminals::of(*m_workspace).closeAllNow();
    }
    // The window goes first because its view was built on the workspace and wired to the stack's
    // browser, library and prompts. Left to the members' reverse order of declaration, the stack
    // would be destroyed before the window. The workspace outlives them all and is flushed last.
    m_window.reset();
    m_stack.reset();
    m_library.reset();
    m_prompts.reset();
    m_workspace->flushNow();
}

QCoro::Task<> SmokeScene::prepare(bool browserTools)
{
    // The load is awaited before the switches are set, so that they apply to a workspace that is
    // already loaded.
    co_await m_workspace->load();
    co_await m_workspace->changeAccess(Access::full);
    m_workspace->setToolsEnabled(true);
    m_workspace->setBrowserEnabled(browserTools);
}

void SmokeScene::showWindow()
{
    m_library = std::make_unique<LibrarySpaceStore>(QDir(m_output).filePath(QStringLiteral("library")));
    m_prompts = std::make_unique<LibraryWindowPrompts>(m_window.get());
    m_library->setPrompts(m_prompts.get());
    // Moving the services out leaves m_services spent, so this method is meant for one call. The
    // view has no parent yet; adding it to the window's layout below makes it the window's child,
    // and the window then deletes it.
    auto* view = new DesktopView(*m_workspace, *m_settings, std::move(*m_services));
    m_view = view;
    view->setLibrary(m_library.get());
    view->setFixedSize(windowWidth, windowHeight);
    appwiring::wireBrowser(*view, m_stack->browser());
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view, 0, Qt::AlignCenter);
    view->refreshNow();
    presentSmokeWindow(*m_window);
    m_shown = true;
}

QWidget* SmokeScene::host() const
{
    // Before showWindow() there is neither view nor layout, so the answer is null. An index below
    // zero means that the view is no longer in the layout.
    if (!m_window || !m_view || !m_window->layout() || m_window->layout()->indexOf(m_view) < 0)
        return nullptr;
    return m_window.get();
}

TurnLifecycle& SmokeScene::turns() const
{
    return m_stack->turns();
}

QCoro::Task<> SmokeScene::close()
{
    if (m_closed)
        co_return;
    // Set before the first await, so that a second call arriving while commands are still being
    // stopped returns at once. From here on the destructor also leaves the stopping to this call.
    m_closed = true;
    if (m_window)
        m_window->close();
    co_await m_stack->runtime().backgroundCommands().stopAll(std::nullopt);
    workspaceterminals::of(*m_workspace).closeAll();
}

}  // namespace LiveStudioSmoke
