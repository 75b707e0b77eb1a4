#include "support/CrashTrace.h"
#include "support/Descendants.h"

#include <QApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A Secret Service call on the main thread ends the run (SecretServiceKeychain).
    qputenv("TAMSEL_KEYCHAIN_THREAD_CHECK", "1");
    std::signal(SIGPIPE, SIG_IGN);
    installCrashTrace();
    ::testing::InitGoogleTest(&argc, argv);
    // Web views (the in-app browser's tests) share the toolkit's graphics context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    // The verdict is in. Network threads can still be closing pooled
    // connections while the application object is torn down, which has
    // crashed a passed run at exit; end the process here instead, with the
    // helpers it started, which would otherwise hold its output open.
    std::fflush(nullptr);
    killDescendants();
    // Clean-ups handed to the pool (a confined run's scratch) finish before the end, as at the app's own.
    QThreadPool::globalInstance()->waitForDone(30000);
    std::_Exit(status);
}
