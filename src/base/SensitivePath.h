#pragma once

#include <QByteArrayView>
#include <QString>

// Text tests that keep tools away from keys and secrets. Nothing on disk is
// consulted; the path is judged as it is written.
namespace sensitivepath {

// Whether the last component of pathOrName names a credential file: ".env",
// ".env.*" other than "*.example", or a name containing "credentials",
// "secrets", "id_rsa", "id_ed25519", ".pem", ".key", ".p12" or ".pfx"
// (case ignored).
bool isCredentialFileName(const QString& pathOrName);

// Whether a path must be treated as holding credentials: its file name passes
// isCredentialFileName, or any of its components is one of the credential
// folders and files ".ssh", ".aws", ".gnupg", ".git", ".config", ".netrc",
// ".npmrc" (case ignored).
bool isSensitive(const QString& path);

// isSensitive of one file name given as UTF-8 bytes, without making a QString
// for the ASCII names most folders hold.
bool isSensitiveName(QByteArrayView name);

}  // namespace sensitivepath
