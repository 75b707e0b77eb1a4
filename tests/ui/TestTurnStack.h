#pragma once

#include "desktop/EnvironmentGrounding.h"
#include "support/InMemoryKeychain.h"
#include "ui/app/AppTurnStack.h"
#include "ui/app/AppWiring.h"
#include "ui/window/WindowServices.h"

#include <QDir>
#include <memory>

class QWidget;
class UserDefaults;
class Workspace;

namespace uitest {

// The app's one turn stack over a test workspace: its MCP registry on an
// in-memory keychain, the machine's snapshot over a desktop with no
// applications and no permissions; and the services that give a main window
// its turns.
class TestTurnStack {
public:
    TestTurnStack(Workspace& workspace, UserDefaults& defaults, QWidget* window = nullptr)
        : m_environment(quietDesktop()),
          m_stack(std::make_unique<AppTurnStack>(workspace, defaults, m_keychain, window, &m_environment))
    {
    }

    AppTurnStack& stack() const { return *m_stack; }
    // A window's services with what the stack gives and nothing else.
    WindowServices services() const { return appwiring::stackServices(*m_stack); }

private:
    static EnvironmentGrounding::Sources quietDesktop()
    {
        EnvironmentGrounding::Sources sources;
        sources.home = QDir::homePath();
        sources.accessibility = [] { return false; };
        sources.screen = [] { return false; };
        return sources;
    }

    InMemoryKeychain m_keychain;
    EnvironmentGrounding m_environment;
    std::unique_ptr<AppTurnStack> m_stack;
};

}  // namespace uitest
