/*
 * Runs a table of paths through two judgements: whether the file name is that of a credential
 * file, and whether the path is sensitive at all. The second is wider, as it also covers certain
 * folders and settings files. The paths are judged as text, and nothing is created on disk. Each
 * path's last name is also checked in its byte form, which must give the same verdict as the text.
 */
#include "base/SensitivePath.h"

#include <gtest/gtest.h>

namespace {

struct SensitiveRow {
    // Also becomes part of the test's name through the generator at the end of the table, so it
    // must be unique and hold only letters, digits and underscores.
    const char* name;
    const char* path;
    // Each row that sets this also sets sensitive; the reverse does not hold, as for .netrc or
    // .ssh/config.
    bool credentialFileName;
    bool sensitive;
    // GoogleTest finds this by argument type and prints the row's name in its messages instead of
    // the bytes of the struct.
    friend void PrintTo(const SensitiveRow& row, std::ostream* out) { *out << row.name; }
};

}  // namespace

class SensitivePathTest : public ::testing::TestWithParam<SensitiveRow> {};

TEST_P(SensitivePathTest, JudgesThePathAsWritten)
{
    const SensitiveRow& row = GetParam();
    const QString path = QString::fromUtf8(row.path);
    EXPECT_EQ(sensitivepath::isCredentialFileName(path), row.credentialFileName) << row.path;
    EXPECT_EQ(sensitivepath::isSensitive(path), row.sensitive) << row.path;
    // A folder's walk judges each name by its bytes: the same verdict as the name's text.
    const QString name = path.section(u'/', -1);
    // The name is what follows the last slash, so for /home/a/.ssh/config only "config" is
    // compared, without the folder that makes the whole path sensitive. A path that ends in a
    // slash compares the empty name.
    EXPECT_EQ(sensitivepath::isSensitiveName(name.toUtf8()), sensitivepath::isSensitive(name)) << row.path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SensitivePathTest,
    ::testing::Values(
        SensitiveRow{"DotEnv", "/home/a/proj/.env", true, true},
        SensitiveRow{"DotEnvLocal", "/home/a/proj/.env.local", true, true},
        SensitiveRow{"DotEnvExampleIsFine", "/home/a/proj/.env.example", false, false},
        SensitiveRow{"DotEnvExampleUpperCase", "/home/a/proj/.ENV.EXAMPLE", false, false},
        SensitiveRow{"EnvWithoutDotIsFine", "/home/a/proj/env", false, false},
        SensitiveRow{"EnvrcIsFine", "/home/a/proj/.envrc", false, false},
        SensitiveRow{"CredentialsJson", "/home/a/proj/credentials.json", true, true},
        SensitiveRow{"SecretsYaml", "/home/a/proj/config/Secrets.yaml", true, true},
        SensitiveRow{"PrivateKey", "/home/a/keys/id_ed25519", true, true},
        SensitiveRow{"PublicKeyByName", "/home/a/keys/id_rsa.pub", true, true},
        SensitiveRow{"PemFile", "/etc/ssl/server.PEM", true, true},
        SensitiveRow{"KeyFile", "/srv/tls/server.key", true, true},
        SensitiveRow{"P12", "/home/a/cert.p12", true, true},
        SensitiveRow{"Pfx", "cert.pfx", true, true},
        SensitiveRow{"FileNameOnly", ".env", true, true},
        SensitiveRow{"TrailingSlash", "/home/a/secrets/", true, true},
        SensitiveRow{"Netrc", "/home/a/.netrc", false, true},
        SensitiveRow{"Npmrc", "/home/a/proj/.npmrc", false, true},
        SensitiveRow{"SshConfig", "/home/a/.ssh/config", false, true},
        SensitiveRow{"SshKnownHostsCaseIgnored", "/home/a/.SSH/known_hosts", false, true},
        SensitiveRow{"AwsConfig", "/home/a/.aws/config", false, true},
        SensitiveRow{"GnupgFolder", "/home/a/.gnupg", false, true},
        SensitiveRow{"GitConfig", "/home/a/proj/.git/config", false, true},
        SensitiveRow{"GitHead", "/home/a/proj/.git/HEAD", false, true},
        SensitiveRow{"UserConfigFolder", "/home/a/.config/app/settings.ini", false, true},
        SensitiveRow{"RelativeGitConfig", "proj/.git/config", false, true},
        SensitiveRow{"GithubWorkflowIsFine", "/home/a/proj/.github/workflows/ci.yml", false, false},
        SensitiveRow{"GitignoreIsFine", "/home/a/proj/.gitignore", false, false},
        SensitiveRow{"SshInNameIsFine", "/home/a/notes/.ssh-notes.txt", false, false},
        SensitiveRow{"PlainSource", "/home/a/proj/src/main.cpp", false, false},
        SensitiveRow{"KelvinSignLowersToKey", "/home/a/proj/server.\xe2\x84\xaa" "ey", true, true},
        SensitiveRow{"DottedCapitalIIsNoGit", "/home/a/proj/.G\xc4\xb0T", false, false},
        SensitiveRow{"UpperCaseEnvLocal", "/home/a/proj/.ENV.LOCAL", true, true},
        SensitiveRow{"NonAsciiPlainName", "/home/a/proj/\xe6\x96\x87\xe4\xbb\xb6.txt", false, false},
        SensitiveRow{"Root", "/", false, false},
        SensitiveRow{"Empty", "", false, false}),
    [](const auto& info) { return std::string(info.param.name); });
