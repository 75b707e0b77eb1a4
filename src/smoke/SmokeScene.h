#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <memory>

class AppTurnStack;
class DesktopView;
class InterfaceSettings;
class LibrarySpaceStore;
class LibraryWindowPrompts;
class QWidget;
class TurnLifecycle;
class Workspace;
struct WindowServices;

namespace LiveStudioSmoke {

// The run's own workspace over the output folder (history, projects,
// library), the app's road from the composer to the model, and the main
// window: the real DesktopView at exactly 1280 x 800 in a window that shows
// without taking focus and lets the mouse through.
class SmokeScene {
public:
    static constexpr int windowWidth = 1280;
    static constexpr int windowHeight = 800;

    // The workspace and its turn road, made before the workspace loads.
    explicit SmokeScene(const QString& outputDirectory);
    ~SmokeScene();
    SmokeScene(const SmokeScene&) = delete;
    SmokeScene& operator=(const SmokeScene&) = delete;

    // Loads the (new) history, then sets full access, the tools, and the
    // browser tools as asked.
    QCoro::Task<> prepare(bool browserTools);
    // The document library at "library" and the main window, shown; the
    // host is what every main-window screenshot captures.
    void showWindow();
    // The window's content read back; none when it was not made.
    QWidget* host() const;
    DesktopView* desktop() const { return m_view; }
    bool hasWindow() const { return m_shown; }

    Workspace& workspace() const { return *m_workspace; }
    TurnLifecycle& turns() const;

    // Closes the main window, stops every background command and closes
    // every project terminal. Safe to call again.
    QCoro::Task<> close();

private:
    QString m_output;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<InterfaceSettings> m_settings;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<AppTurnStack> m_stack;
    // What the main window is made with, ready before it is shown.
    std::unique_ptr<WindowServices> m_services;
    std::unique_ptr<LibrarySpaceStore> m_library;
    std::unique_ptr<LibraryWindowPrompts> m_prompts;
    DesktopView* m_view = nullptr;  // owned by the window
    bool m_shown = false;
    bool m_closed = false;
};

// A top-level window of the smoke run: fixed content size, titled and
// closable, closed to the mouse and to focus, shown without activation in the
// light palette, centred on the screen.
std::unique_ptr<QWidget> smokeWindow(const QString& title, int width, int height);
void presentSmokeWindow(QWidget& window);

}  // namespace LiveStudioSmoke
