#include "desktop/EnvironmentGrounding.h"
#include "platform/Keychain.h"
#include "platform/ReduceMotion.h"
#include "platform/SecretServiceKeychain.h"
#include "support/ChildTestRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <chrono>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace {

constexpr int kChildren = 6;

// The three first uses of gio the first paint sets off, each on a thread of
// its own as the app makes them: the desktop's animation setting (GSettings
// over dconf), the desktop entries of the environment's snapshot
// (GDesktopAppInfo) and, a moment later, the keychain's first call (libsecret).
void touchGioTogether()
{
    QTemporaryDir folder;
    const QString applications = folder.filePath(QStringLiteral("applications"));
    QDir().mkpath(applications);
    QFile entry(applications + QStringLiteral("/org.example.Viewer.desktop"));
    if (entry.open(QIODevice::WriteOnly))
        entry.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/true\n");
    entry.close();
    EnvironmentGrounding::Sources sources;
    sources.home = folder.path();
    sources.folders = {applications};
    EnvironmentGrounding grounding(sources);
    SecretServiceKeychain keychain;

    const std::vector<std::function<void()>> uses = {
        [&] {
            // asked last, as the first paint asks it
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            try {
                keychain.peek(QStringLiteral("Tamsel"), QStringLiteral("first"));
            } catch (const KeychainFailure&) {
                // no Secret Service on this bus
            }
        },
        [] { reducemotion::prepare(); },
        [&] { grounding.snapshotNow(); },
    };
    std::latch together(std::ptrdiff_t(uses.size()));
    std::vector<std::thread> threads;
    for (const std::function<void()>& use : uses)
        threads.emplace_back([&together, &use] {
            together.arrive_and_wait();
            use();
        });
    for (std::thread& thread : threads)
        thread.join();
    std::puts("gio: every first use finished");
}

// GLib's type system deadlocks when a thread registering a type that
// implements interfaces meets another inside a class's initialisation that
// asks for it: the start's threads that first touch gio together all finish,
// in each of a few fresh processes whose bus connection type registers
// slowly, as on a loaded machine.
TEST(GObjectTypes, ThreadsThatFirstTouchGioTogetherAllFinish)
{
    if (qgetenv("TAMSEL_GOBJECT_CHILD") == "together") {
        touchGioTogether();
        return;
    }
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ChildTestRun child(home.path(), QStringLiteral("TAMSEL_GOBJECT_CHILD"), QStringLiteral("together"));
    // libsecret fails at once on a bus that is not there, after its types are made.
    child.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"));
    child.environment().remove(QStringLiteral("DISPLAY"));
    child.environment().insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TAMSEL_SLOW_BUS_TYPE));
    // A sanitized child takes the library ahead of its runtime.
    if (child.environment().contains(QStringLiteral("ASAN_OPTIONS")))
        child.environment().insert(QStringLiteral("ASAN_OPTIONS"), child.environment().value(QStringLiteral("ASAN_OPTIONS")) +
                                                                     QStringLiteral(":verify_asan_link_order=0"));
    int stuck = 0;
    QByteArray last;
    for (int run = 0; run < kChildren; ++run) {
        const ChildTestRun::Outcome outcome = child.direct(8000);
        if (!outcome.output.contains("gio: every first use finished")) {
            ++stuck;
            last = outcome.output;
        }
    }
    EXPECT_EQ(stuck, 0) << "of " << kChildren << " processes; the last:\n" << last.toStdString();
}

}  // namespace
