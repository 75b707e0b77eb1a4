#pragma once

#include <QCoroTask>
#include <QLocale>
#include <QMainWindow>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class AppTurnStack;
class AppUpdates;
class DesktopView;
class InterfaceSettings;
class Keychain;
class LibrarySpaceStore;
class LibraryWindowPrompts;
class QAction;
class SettingsSheet;
class UserDefaults;
class Workspace;
struct WorkspaceEnvironment;

// The windowed app: the long-lived stores, the one main window at its size
// for the screen, the menu commands, and the update checker tied to the
// window's activation.
class TamselApp : public QObject {
    Q_OBJECT

public:
    struct Options {
        UserDefaults* defaults = nullptr;              // the standard defaults when null
        std::optional<QString> historyOverride;         // a test store
        Keychain* keychain = nullptr;                   // the Secret Service when null
        std::optional<QString> version;                 // the app's version text
        bool checkUpdates = true;
    };

    explicit TamselApp(Options options, QObject* parent = nullptr);
    ~TamselApp() override;

    // Loads the history, then shows the window and starts the update checks.
    QCoro::Task<> start();

    Workspace& workspace() const { return *m_workspace; }
    AppUpdates& updates() const { return *m_updates; }
    LibrarySpaceStore& library() const { return *m_library; }
    InterfaceSettings& settings() const { return *m_settings; }
    QMainWindow* window() const { return m_window.get(); }
    DesktopView* view() const { return m_view; }

    QAction* checkUpdatesAction() const { return m_checkUpdates; }
    QAction* newChatAction() const { return m_newChat; }
    QAction* settingsAction() const { return m_openSettings; }
    QAction* terminalAction() const { return m_terminal; }
    SettingsSheet& settingsSheet() const { return *m_settingsSheet; }
    AppTurnStack& turnStack() const { return *m_turnStack; }

    // What ends with the app: the embedded terminals, then the background
    // commands, each registered by its service when it exists.
    static void addTerminationStep(std::function<void()> step);
    void terminate();

    // The font the Simplified Chinese labels are drawn in, when installed.
    static void applyAppFont(const QString& family = QStringLiteral("Noto Sans CJK SC"));
    // Keeps the font applyAppFont() set ahead of the toolkit's font database
    // only if that database lists its family; called before the window's text,
    // and before the application object goes: it waits for the pool's fill.
    static void confirmAppFont();
    // The light palette of the style, whatever scheme the desktop uses.
    static void preferLightScheme();
    // The toolkit's own texts (file dialogs, standard buttons) in the
    // locale's language; false, and the toolkit's English, when the system
    // has no translation for it. A later call replaces the earlier one.
    static bool installToolkitTranslations(const QLocale& locale);

private:
    void buildMenus();
    void updateMenus();

    Options m_options;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<InterfaceSettings> m_settings;
    std::unique_ptr<AppUpdates> m_updates;
    std::unique_ptr<LibrarySpaceStore> m_library;
    std::unique_ptr<LibraryWindowPrompts> m_libraryPrompts;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<AppTurnStack> m_turnStack;
    DesktopView* m_view = nullptr;
    SettingsSheet* m_settingsSheet = nullptr;
    QAction* m_checkUpdates = nullptr;
    QAction* m_newChat = nullptr;
    QAction* m_openSettings = nullptr;
    QAction* m_terminal = nullptr;
    bool m_terminated = false;
};
