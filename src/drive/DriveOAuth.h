#pragma once

#include "base/CancellationToken.h"
#include "drive/DriveGrant.h"
#include "drive/DriveLibraryAPI.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

// The client id and secret of a desktop OAuth client file ({"installed": {...}}).
struct DriveDesktopClient {
    QString clientID;
    std::optional<QString> clientSecret;

    // Throws FileError when the file can't be read, DriveLibraryError when it is no desktop client file.
    static DriveDesktopClient load(const QString& path);
    static DriveDesktopClient decode(const QByteArray& bytes);
    // Checks the client file at source as load does, then saves its bytes at
    // target (folder 0700, file 0600), replacing a client saved before. Throws
    // as load does, and FileError when the copy cannot be saved.
    static DriveDesktopClient install(const QString& source, const QString& target);
};

namespace DriveOAuth {

using Form = QMap<QString, QString>;

// 32 bytes of getrandom(2) in unpadded base64url: 43 characters.
QString random();
// The S256 challenge of a verifier.
QString challenge(const QString& verifier);
// The form body, every value percent-encoded but for A-Z a-z 0-9 - . _ ~.
QByteArray formBody(const Form& form);
// One form POST to a token endpoint, its reply made a grant.
QCoro::Task<DriveGrant> exchange(Form form, DriveLibraryAPI api, QUrl endpoint,
                                 CancellationToken cancel = CancellationToken::none());

}  // namespace DriveOAuth
