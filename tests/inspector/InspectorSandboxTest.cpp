/*
 * Pins down how inspector previews are confined: the page text built around a source, the asset
 * URLs that map to local files, the containment check on paths, and the navigations let through.
 * The page tests compare generated HTML against literal policies and markers, while the asset and
 * containment tests build real folder trees with links and ask for decisions on URLs. Most cases
 * are table rows whose name is printed on failure, so a new rule usually means a new row. The
 * checks share the tamsel-asset scheme, where host "preview" stands for sibling files and host
 * "document" for the page itself.
 */
#include "inspector/InspectorSandbox.h"

#include "InspectorFixtures.h"

#include <gtest/gtest.h>

using namespace inspectortest;

namespace {

// Written out in full rather than assembled, so a changed directive, source or order in the
// generated policy fails the comparison.
const QString kPlainPolicy =
    QStringLiteral("default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; "
                   "font-src 'none'; form-action 'none'; base-uri 'none'");
// Differs from the plain policy by admitting the asset scheme for scripts, styles, images, fonts
// and the base element; default-src and form-action stay 'none'.
const QString kAssetPolicy = QStringLiteral(
    "default-src 'none'; script-src 'unsafe-inline' tamsel-asset:; style-src 'unsafe-inline' tamsel-asset:; "
    "img-src data: tamsel-asset:; font-src tamsel-asset:; form-action 'none'; base-uri tamsel-asset:");
// Stops inside the open content attribute, so the tests append a policy and then the closing quote
// and bracket.
const QString kHead = QStringLiteral(
    "<!doctype html><meta charset=utf-8><meta http-equiv=\"Content-Security-Policy\" content=\"");

TEST(SandboxDocument, PolicyAndBaseElement)
{
    EXPECT_EQ(InspectorSandbox::policy(false), kPlainPolicy);
    EXPECT_EQ(InspectorSandbox::policy(true), kAssetPolicy);

    const QString plain = InspectorSandbox::document(QStringLiteral("<p>x</p>"), false);
    // The prefix check fixes the order as well as the text: a policy in a meta element governs
    // what follows it, so it has to precede the style, the script and the source.
    EXPECT_TRUE(plain.startsWith(kHead + kPlainPolicy + QStringLiteral("\"><style>:where(svg,canvas,img,video)")));
    EXPECT_FALSE(plain.contains(QStringLiteral("<base")));
    EXPECT_FALSE(plain.contains(QStringLiteral("tamsel-asset")));
    EXPECT_TRUE(plain.endsWith(QStringLiteral("</script><p>x</p>")));

    const QString local = InspectorSandbox::document(QStringLiteral("<p>x</p>"), true);
    EXPECT_TRUE(local.startsWith(kHead + kAssetPolicy
                                 + QStringLiteral("\"><base href=\"tamsel-asset://preview/\"><style>:where(")));

    const QString empty = InspectorSandbox::document(QString(), false);
    EXPECT_TRUE(empty.endsWith(QStringLiteral("</script>"))) << "nothing after the script of an empty source";
}

TEST(SandboxDocument, BareSvgIsCentredInABody)
{
    // A source counts as bare when its first tag, after blanks and in either case, is exactly svg.
    // A leading declaration or comment, or a longer name such as svgfoo, leaves it treated as
    // ordinary HTML.
    const struct {
        const char* name;
        const char* source;
        bool bare;
    } rows[] = {
        {"Plain", "<svg viewBox='0 0 1 1'></svg>", true},
        {"UpperCaseAfterBlanks", "\n  <SVG width='2'></SVG>", true},
        {"SelfClosed", "<svg/>", true},
        {"XmlDeclaration", "<?xml version='1.0'?><svg></svg>", false},
        {"Comment", "<!-- a --><svg></svg>", false},
        {"LongerTagName", "<svgfoo></svgfoo>", false},
        {"Html", "<p>x</p>", false},
    };
    for (const auto& row : rows) {
        const QString source = QString::fromUtf8(row.source);
        const QString page = InspectorSandbox::document(source, false);
        // Checked in both directions, so the centring rule must not slip into the style shared by
        // ordinary pages.
        EXPECT_EQ(page.contains(QStringLiteral("place-items:center")), row.bare) << row.name;
        // Either way the source comes through unaltered, leading blanks included; the body wrapper
        // is the sole difference at the end of the page.
        if (row.bare)
            EXPECT_TRUE(page.endsWith(QStringLiteral("<body>") + source + QStringLiteral("</body>"))) << row.name;
        else
            EXPECT_TRUE(page.endsWith(QStringLiteral("</script>") + source)) << row.name;
    }
}

// Gives each test a fresh folder to serve from and a second tree outside it, which serves as the
// destination of an escaping link.
class SandboxAssets : public ::testing::Test {
protected:
    Tree folder;
    Tree outside;

    void SetUp() override
    {
        folder.write(QStringLiteral("style.css"), "p{}");
        folder.write(QStringLiteral("img/logo.PNG"), "png");
        folder.write(QStringLiteral("notes.txt"), "t");
        folder.write(QStringLiteral("page.html"), "<p>");
        folder.write(QStringLiteral("data.json"), "{}");
        folder.write(QStringLiteral("mod.mjs"), "");
        // This file and secrets.css carry a servable extension, so their refusal below must come
        // from the name itself.
        folder.write(QStringLiteral("theme.keyframes.css"), "");
        folder.write(QStringLiteral("secrets.css"), "");
        folder.write(QStringLiteral(".cache/a.css"), "");
        // A directory with an image extension: matching the extension is not enough, the entry has
        // to be a file.
        folder.folder(QStringLiteral("icons.svg"));
        // The limit is inclusive: a file of exactly kAssetLimit bytes is served and one byte more
        // is refused.
        sized(QStringLiteral("full.png"), InspectorSandbox::kAssetLimit);
        sized(QStringLiteral("over.png"), InspectorSandbox::kAssetLimit + 1);
        outside.write(QStringLiteral("leak.css"), "");
        // Three links with servable names: one leaves the folder, one reaches a PNG inside it, one
        // reaches a text file inside it. They show that the destination decides, not the link's
        // own name.
        folder.link(QStringLiteral("out.css"), outside.path(QStringLiteral("leak.css")));
        folder.link(QStringLiteral("alias.png"), folder.path(QStringLiteral("img/logo.PNG")));
        folder.link(QStringLiteral("text.png"), folder.path(QStringLiteral("notes.txt")));
    }

    // Resizing sets the length without building the content in memory. A failed ASSERT here leaves
    // this helper but does not stop SetUp.
    void sized(const QString& name, qint64 size) const
    {
        QFile file(folder.write(name, QByteArray()));
        ASSERT_TRUE(file.resize(size));
    }
};

TEST_F(SandboxAssets, ServesOnlySiblingFilesOfKnownTypes)
{
    const struct {
        const char* name;
        const char* url;
        // An empty value means refusal. For a link this is the resolved file, so alias.png is
        // expected to yield img/logo.PNG.
        std::optional<QString> served;  // relative to the folder
    } rows[] = {
        {"StyleSheet", "tamsel-asset://preview/style.css", QStringLiteral("style.css")},
        {"NestedUpperCaseExtension", "tamsel-asset://preview/img/logo.PNG", QStringLiteral("img/logo.PNG")},
        {"LinkToPngInside", "tamsel-asset://preview/alias.png", QStringLiteral("img/logo.PNG")},
        {"ExactlyTheLimit", "tamsel-asset://preview/full.png", QStringLiteral("full.png")},
        {"OneByteOver", "tamsel-asset://preview/over.png", std::nullopt},
        {"BaseWithSlash", "tamsel-asset://preview/", std::nullopt},
        {"BaseWithoutSlash", "tamsel-asset://preview", std::nullopt},
        {"OtherHost", "tamsel-asset://document/style.css", std::nullopt},
        {"OtherScheme", "file:///etc/hostname", std::nullopt},
        {"DotDot", "tamsel-asset://preview/img/../style.css", std::nullopt},
        {"EncodedDotDot", "tamsel-asset://preview/%2e%2e/leak.css", std::nullopt},
        {"EncodedDotDotInside", "tamsel-asset://preview/img/%2E%2E/style.css", std::nullopt},
        {"HiddenFolder", "tamsel-asset://preview/.cache/a.css", std::nullopt},
        {"LinkOut", "tamsel-asset://preview/out.css", std::nullopt},
        {"LinkToText", "tamsel-asset://preview/text.png", std::nullopt},
        {"Page", "tamsel-asset://preview/page.html", std::nullopt},
        {"Json", "tamsel-asset://preview/data.json", std::nullopt},
        {"ModuleExtension", "tamsel-asset://preview/mod.mjs", std::nullopt},
        {"KeyInName", "tamsel-asset://preview/theme.keyframes.css", std::nullopt},
        {"SecretsInName", "tamsel-asset://preview/secrets.css", std::nullopt},
        {"FolderNamedSvg", "tamsel-asset://preview/icons.svg", std::nullopt},
        {"Missing", "tamsel-asset://preview/none.css", std::nullopt},
        {"EncodedNul", "tamsel-asset://preview/style.css%00.png", std::nullopt},
    };
    for (const auto& row : rows) {
        // The dot-dot rows include img/../style.css, which would land on an existing, servable
        // file; it is refused for its form, not for where it leads.
        const std::optional<QUrl> file = InspectorSandbox::asset(QUrl(QString::fromUtf8(row.url)), folder.url());
        // ASSERT rather than EXPECT, because the next check dereferences row.served whenever a
        // file came back.
        ASSERT_EQ(file.has_value(), row.served.has_value()) << row.name;
        if (file)
            EXPECT_EQ(file->toLocalFile(), folder.path(*row.served)) << row.name;
    }
    EXPECT_FALSE(InspectorSandbox::asset(QUrl(QStringLiteral("tamsel-asset://preview/style.css")), std::nullopt))
        << "no root, nothing served";
    // The table is keyed by extension without the dot.
    EXPECT_EQ(InspectorSandbox::types().value(QStringLiteral("png")), QStringLiteral("image/png"));
    EXPECT_FALSE(InspectorSandbox::types().contains(QStringLiteral("html")));
}

TEST(SandboxContains, StrictlyBelowByWholeComponents)
{
    // The names b and bc share a text prefix, so a plain string comparison would wrongly place
    // bc/x.txt below b.
    Tree tree;
    tree.folder(QStringLiteral("b"));
    tree.folder(QStringLiteral("bc"));
    tree.write(QStringLiteral("b/x.txt"), "");
    tree.link(QStringLiteral("lb"), tree.path(QStringLiteral("b")));
    const QUrl b = tree.url(QStringLiteral("b"));
    const struct {
        const char* name;
        QUrl url;
        QUrl root;
        // Links are resolved on both sides: lb/x.txt lies below b, and b/x.txt lies below lb. The
        // root is not inside itself, and b/../bc/x.txt is judged by where it ends, in bc.
        bool inside;
    } rows[] = {
        {"Itself", b, b, false},
        {"DirectChild", tree.url(QStringLiteral("b/x.txt")), b, true},
        {"SiblingWithPrefix", tree.url(QStringLiteral("bc/x.txt")), b, false},
        {"ThroughLink", tree.url(QStringLiteral("lb/x.txt")), b, true},
        {"RootThroughLink", tree.url(QStringLiteral("b/x.txt")), tree.url(QStringLiteral("lb")), true},
        {"NotAFileURL", QUrl(QStringLiteral("https://example.invalid/b/x.txt")), b, false},
        {"UpAndOut", tree.url(QStringLiteral("b/../bc/x.txt")), b, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(InspectorSandbox::contains(row.url, row.root), row.inside) << row.name;
}

TEST(SandboxNavigation, OnlyTheProgramsOwnLoadOfTheDocument)
{
    // The comparison is exact, so an added fragment or path is enough to refuse the load.
    const QUrl document(QStringLiteral("tamsel-asset://document/"));
    const struct {
        const char* name;
        std::optional<QUrl> url;
        bool mainFrame;
        // True for a load begun by the program, false for one such as a link click. The first
        // three rows keep the same URL and flip one flag at a time, showing that both flags are
        // required.
        bool initial;
        bool allowed;
    } rows[] = {
        {"DocumentLoad", document, true, true, true},
        {"SubFrame", document, false, true, false},
        {"LinkClick", document, true, false, false},
        {"WithFragment", QUrl(QStringLiteral("tamsel-asset://document/#top")), true, true, false},
        {"AnotherPath", QUrl(QStringLiteral("tamsel-asset://document/x")), true, true, false},
        {"Asset", QUrl(QStringLiteral("tamsel-asset://preview/a.css")), true, true, false},
        {"AboutBlank", QUrl(QStringLiteral("about:blank")), true, true, false},
        {"Loopback", QUrl(QStringLiteral("http://127.0.0.1:8000/")), true, true, false},
        {"FileSystem", QUrl(QStringLiteral("file:///etc/passwd")), true, true, false},
        {"NoURL", std::nullopt, true, true, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(InspectorSandbox::permitsNavigation(row.url, row.mainFrame, row.initial), row.allowed) << row.name;
}

}  // namespace
