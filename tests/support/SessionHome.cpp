#include "support/SessionHome.h"

#include <QDir>
#include <QFile>
#include <QSet>

SessionHome::SessionHome()
{
    m_ready = m_dir.isValid();
    for (const char* folder : {"config", "data", "cache", "runtime"})
        m_ready = m_ready && QDir(m_dir.path()).mkpath(QString::fromLatin1(folder));
    m_ready = m_ready && QFile::setPermissions(path(QStringLiteral("runtime")), QFileDevice::ReadOwner |
                                                                                   QFileDevice::WriteOwner |
                                                                                   QFileDevice::ExeOwner);
}

QProcessEnvironment SessionHome::environment(const QString& password) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "TAMSEL_SMOKE_CONNECTION",
                             "TAMSEL_FUZZY_PROMPT", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                             "all_proxy", "ALL_PROXY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), root());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // Under AddressSanitizer: the web engine frees some of its own objects through a base of
    // another size; that check is left to our own code in the other tests.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                                              QStringLiteral(":new_delete_type_mismatch=0"));
    environment.insert(QStringLiteral("PW"), password);
    return environment;
}

int distinctColours(const QImage& image, int enough)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
            if (colours.size() >= enough)
                return int(colours.size());
        }
    return int(colours.size());
}
