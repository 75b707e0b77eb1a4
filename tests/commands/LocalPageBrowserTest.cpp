/*
 * A shell script stands in for the user's browser, so the tests can see what externalbrowser::open
 * really launches. BrowserHome builds a temporary home, points the XDG folders at it and, on
 * request, registers the script as https handler. A test first asks seenByGio whether GIO took
 * this home, then opens an address and reads back what the script wrote to disk. The home has to
 * exist before GIO first looks up its folders, because later changes to the environment have no
 * effect in the same process.
 */
#include "commands/LocalWebLink.h"
#include "platform/ExternalBrowser.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#include <gtest/gtest.h>

namespace {

// A home whose only https handler (if any) is a script recording its arguments.
class BrowserHome {
public:
    explicit BrowserHome(bool withBrowser)
    {
        // Kept for the destructor, since the environment belongs to the whole process and would
        // leak into later tests.
        m_savedDirs = qgetenv("XDG_DATA_DIRS");
        m_savedConfigDirs = qgetenv("XDG_CONFIG_DIRS");
        // Both system search paths lead to a folder nothing is written to, so a browser installed
        // on the machine cannot answer for https.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_system.path()));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_system.path()));
        if (!withBrowser)
            return;
        const QString script = m_home.writeFile(QStringLiteral("bin/fake-browser"),
                                                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
        // The desktop entry's Exec line names the script itself, so it needs the executable bit.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_record = script + QStringLiteral(".args");
        m_home.writeFile(QStringLiteral(".local/share/applications/fake-browser.desktop"),
                         "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" + QFile::encodeName(script)
                             + " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n");
        // The desktop entry declares http and https, but a default is set for https alone.
        m_home.writeFile(QStringLiteral(".config/mimeapps.list"),
                         "[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\n");
    }
    ~BrowserHome()
    {
        qputenv("XDG_DATA_DIRS", m_savedDirs);
        qputenv("XDG_CONFIG_DIRS", m_savedConfigDirs);
    }

    // GIO reads the folders once per process.
    bool seenByGio() const { return QString::fromUtf8(g_get_user_data_dir()) == m_home.dataHome(); }
    QString writePage(const QString& name) const { return m_home.writeFile(name, "<html></html>"); }

    // The arguments the browser was started with, once it wrote them.
    QStringList arguments() const
    {
        QDeadlineTimer deadline(10000);
        QFile file(m_record);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents();
            if (file.exists() && file.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = file.readAll();
                // The shell creates the file before printf fills it, so an empty file or an
                // unfinished line has no closing newline yet and is read again after 20 ms.
                if (bytes.endsWith('\n'))
                    return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                // QFile refuses to open a file that is already open, so the next pass would fail
                // without this.
                file.close();
            }
            QThread::msleep(20);
        }
        return {};
    }

private:
    TempHome m_home;
    QTemporaryDir m_system;
    QString m_record;
    QByteArray m_savedDirs;
    QByteArray m_savedConfigDirs;
};

TEST(LocalPageBrowser, OpensTheCheckedPageWithItsQueryAndFragmentAsOneArgument)
{
    BrowserHome home(true);
    if (!home.seenByGio())
        GTEST_SKIP() << "GIO read the XDG folders earlier in this process";
    const QString page = home.writePage(QStringLiteral("site/page one.html"));
    QUrl link = QUrl::fromLocalFile(page);
    link.setQuery(QStringLiteral("tab=2"));
    link.setFragment(QStringLiteral("top"));
    const QUrl destination = localweblink::destination(link);

    std::optional<QString> failure;
    externalbrowser::open(destination, [&](const QString& message) { failure = message; });
    const QStringList arguments = home.arguments();
    // Gives a queued failure report the chance to arrive before the check that there was none.
    QCoreApplication::processEvents();
    EXPECT_FALSE(failure.has_value()) << failure.value_or(QString()).toStdString();
    // Stops the test here when the wait timed out with an empty list, as first() needs an element.
    ASSERT_EQ(arguments.size(), 1) << arguments.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(arguments.first(), destination.toString(QUrl::FullyEncoded));
    EXPECT_TRUE(arguments.first().endsWith(QStringLiteral("/site/page%20one.html?tab=2#top")))
        << arguments.first().toStdString();
}

TEST(LocalPageBrowser, WithoutAnHttpsHandlerReportsTheMissingBrowserLater)
{
    BrowserHome home(false);
    if (!home.seenByGio())
        GTEST_SKIP() << "GIO read the XDG folders earlier in this process";
    std::optional<QString> failure;
    externalbrowser::open(QUrl(QStringLiteral("https://example.org/")),
                          [&](const QString& message) { failure = message; });
    // The callback must not run inside open itself. It is queued, and the processEvents call below
    // delivers it.
    EXPECT_FALSE(failure.has_value()) << "reported on the main thread after the call returns";
    QCoreApplication::processEvents();
    EXPECT_EQ(failure, externalbrowser::noBrowser);
}

}  // namespace
