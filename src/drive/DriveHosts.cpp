#include "drive/DriveHosts.h"

#include <optional>

namespace {
std::optional<DriveHosts>& override()
{
    static std::optional<DriveHosts> hosts;
    return hosts;
}
}  // namespace

DriveHosts DriveHosts::google()
{
    return {QUrl(QStringLiteral("https://www.googleapis.com/drive/v3")), QStringLiteral("googleusercontent.com"),
            QUrl(QStringLiteral("https://oauth2.googleapis.com/token")),
            QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"))};
}

const DriveHosts& DriveHosts::current()
{
    static const DriveHosts standard = google();
    return override() ? *override() : standard;
}

void DriveHosts::setCurrent(const DriveHosts& hosts)
{
    override() = hosts;
}
