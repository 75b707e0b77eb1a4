/*
 * Judges file texts by their form and reports the outcome as one result with a line per file.
 * verify hands each text to check, which refuses blank or fenced text and then picks a test by
 * extension; page pulls inline scripts out of HTML and SVG and passes them to javascript, the
 * route that script files take too. A failed test throws, and verify turns the exception into that
 * file's line. Calls on different threads share only function-local statics, such as the patterns
 * and the script module's table.
 */
#include "studio/StudioAutoVerifier.h"

#include "base/Errors.h"
#include "base/IcuRegex.h"
#include "platform/CapturedRun.h"
#include "platform/ModuleTable.h"
#include "studio/ScriptCheckModuleTable.h"
#include "trace/TurnChangedFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "platform/XmlLibrary.h"

#include <mutex>

namespace StudioAutoVerifier {

namespace {

// Group 1 is the attribute text, group 2 the body. The lazy body ends at the first closing tag, so
// two script blocks give two matches, not one that swallows the markup between them.
const IcuRegex& scripts()
{
    static const IcuRegex pattern(QStringLiteral("(?is)<script\\b([^>]*)>(.*?)</script\\s*>"));
    return pattern;
}

const IcuRegex& scriptType()
{
    static const IcuRegex pattern(QStringLiteral("(?i)(?:^|\\s)type\\s*=\\s*[\"']?([^\\s\"';>]*)"));
    return pattern;
}

QString extensionOf(const QString& fileName)
{
    // Cutting to the last path piece first keeps dots in folder names out of it: "a.b/Makefile"
    // has no extension, "a/Page.HTML" gives "html".
    const QString last = fileName.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : last.mid(dot + 1).toLower();
}

// Loaded once by the first caller of any thread; it stays loaded for the
// life of the process. Null when the module cannot be loaded.
const ScriptCheckModuleTable* scriptModule()
{
    static const auto* loaded =
        moduleTable<ScriptCheckModuleTable>("libtamsel_script_check.so", "tamselScriptCheckTable");
    return loaded;
}

// The compile error of text as a function body, or none.
std::optional<QString> engineError(const QString& text)
{
    const ScriptCheckModuleTable* module = scriptModule();
    QString message;
    // A module that did not load is treated like one that reports itself unavailable: the file
    // fails, and node is not asked, since the throw leaves javascript before nodeAccepts.
    const int status = module ? module->compile(text, message) : ScriptCheckModuleTable::unavailable;
    if (status == ScriptCheckModuleTable::unavailable)
        throw WorkspaceError(QStringLiteral("无法创建脚本检查环境"));
    if (status == ScriptCheckModuleTable::compiles)
        return std::nullopt;
    return message.isEmpty() ? QStringLiteral("JavaScript 语法错误") : message;
}

// The engine lacks later syntax (async functions, class fields): node, where
// installed, has the last word on a script the engine refused.
bool nodeAccepts(const QString& text)
{
    const std::optional<QString> node = capturedrun::find(QStringLiteral("node"));
    if (!node)
        return false;
    try {
        const capturedrun::Result result =
            capturedrun::run(*node, {QStringLiteral("--check")}, 10000, 64 * 1024, text.toUtf8());
        // Only a completed run with exit code 0 overrules the engine; a timeout, too much output
        // or a crash leaves the engine's error in force.
        return !result.timedOut && !result.overCap && !result.crashed && result.exitCode == 0;
    } catch (const WorkspaceError&) {
        return false;
    }
}

void parseJson(const QString& text)
{
    // Scalars at the top level are allowed: the value is read as the one element of an array.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError)
        throw WorkspaceError(error.errorString());
    // The added brackets would let "1, 2" through as a two-element array, so the count has to be
    // exactly one.
    if (document.array().size() != 1)
        throw WorkspaceError(QStringLiteral("JSON 顶层应只有一个值"));
}

QString page(const QString& trimmed, bool svg)
{
    static const IcuRegex comments(QStringLiteral("(?s)<!--.*?-->"));
    static const IcuRegex strayScript(QStringLiteral("(?i)</?script\\b"));
    static const IcuRegex markers(
        QStringLiteral("(?i)<(?:!doctype|html|head|body|svg|div|main|canvas|section|article|p|h[1-6])\\b"));
    const QString pageText = comments.replaceAll(trimmed, QString());
    const QList<IcuRegex::Match> found = scripts().allMatches(pageText);
    // Once paired blocks are removed, a script tag that remains lacks its partner. Removing the
    // bodies also keeps tags written inside script strings out of the counts below.
    const QString markup = scripts().replaceAll(pageText, QString());
    if (strayScript.contains(markup))
        throw WorkspaceError(QStringLiteral("script 标签未配对"));
    if (svg) {
        // The parser gets the text with its comments still in place, so the line number in its
        // message fits the trimmed file.
        xml(trimmed, true);
    } else {
        if (!markers.contains(markup))
            throw WorkspaceError(QStringLiteral("未找到 HTML 页面标记"));
        for (const QString& tag : {QStringLiteral("html"), QStringLiteral("svg")}) {
            // The lookahead leaves out self-closing tags, which have no closer to match: an svg
            // element holding a self-closed svg counts one opener and one closer.
            const IcuRegex open(QStringLiteral("(?i)<") + tag + QStringLiteral("\\b(?![^>]*/\\s*>)"));
            const IcuRegex close(QStringLiteral("(?i)</") + tag + QStringLiteral("\\s*>"));
            if (open.allMatches(markup).size() != close.allMatches(markup).size())
                throw WorkspaceError(tag + QStringLiteral(" 标签未配对"));
        }
    }
    int checked = 0;
    int skipped = 0;
    int number = 0;
    for (const IcuRegex::Match& match : found) {
        // Counts every block, including those passed over below, so the number in an error is the
        // block's place in the page: a JSON block followed by a broken script reports #2.
        ++number;
        const QString attributes = match.captured(pageText, 1);
        const std::optional<IcuRegex::Match> typeMatch = scriptType().firstMatch(attributes);
        const QString type = typeMatch ? typeMatch->captured(attributes, 1).toLower() : QString();
        const bool module = type == u"module";
        if (!type.isEmpty() && type != u"text/javascript" && type != u"application/javascript" && !module)
            continue;
        const QString body = match.captured(pageText, 2).trimmed();
        if (body.isEmpty())
            continue;
        try {
            if (javascript(body, module))
                ++checked;
            else
                ++skipped;
        } catch (const WorkspaceError& error) {
            throw WorkspaceError(QStringLiteral("脚本 #") + QString::number(number) + QLatin1Char(' ') +
                                 error.message());
        }
    }
    QString verdict = QStringLiteral("页面结构及 ") + QString::number(checked) + QStringLiteral(" 段内联脚本语法通过");
    if (skipped > 0)
        verdict += QStringLiteral("（跳过 ") + QString::number(skipped) + QStringLiteral(" 个 ES 模块）");
    return verdict;
}

}  // namespace

// Exceptions are caught per file, so one failure does not cost later files their line. An empty
// list gives status 0 and empty output.
ProjectResult verify(const QList<File>& files)
{
    QStringList lines;
    bool failed = false;
    for (const File& file : files) {
        try {
            const QString verdict = check(file.content, extensionOf(file.fileName));
            lines.append(QStringLiteral("✓ ") + file.fileName + QStringLiteral(" · ") + verdict);
        } catch (const UserFacingError& error) {
            failed = true;
            lines.append(QStringLiteral("✕ ") + file.fileName + QStringLiteral(" · ") + error.message());
        } catch (const std::exception& error) {
            failed = true;
            lines.append(QStringLiteral("✕ ") + file.fileName + QStringLiteral(" · ") + QString::fromUtf8(error.what()));
        }
    }
    ProjectResult result;
    result.status = failed ? 1 : 0;
    result.output = lines.join(QLatin1Char('\n'));
    return result;
}

File file(const TurnChangedFile& changed)
{
    return {changed.item.preview.fileName, changed.item.preview.content};
}

QString check(const QString& text, const QString& extension)
{
    // White space is required after import, so a line that opens with a dynamic import( call does
    // not by itself make a .js file a module.
    static const IcuRegex moduleSyntax(QStringLiteral("(?m)^\\s*(?:import\\s|export\\b)"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw WorkspaceError(QStringLiteral("文件内容为空"));
    if (trimmed.startsWith(QLatin1String("```")) || trimmed.endsWith(QLatin1String("```")))
        throw WorkspaceError(QStringLiteral("文件包含 Markdown 围栏"));
    if (extension == u"html" || extension == u"htm" || extension == u"svg")
        return page(trimmed, extension == u"svg");
    if (extension == u"js" || extension == u"mjs") {
        const bool module = extension == u"mjs" || moduleSyntax.contains(trimmed);
        return javascript(trimmed, module) ? QStringLiteral("JavaScript 语法通过")
                                           : QStringLiteral("ES 模块仅检查非空文本与围栏");
    }
    if (extension == u"json") {
        parseJson(trimmed);
        return QStringLiteral("JSON 格式通过");
    }
    if (extension == u"xml" || extension == u"plist") {
        xml(trimmed, false);
        return QStringLiteral("XML 格式通过");
    }
    static const QStringList bracketed{QStringLiteral("py"),  QStringLiteral("css"),  QStringLiteral("swift"),
                                       QStringLiteral("ts"),  QStringLiteral("tsx"),  QStringLiteral("jsx"),
                                       QStringLiteral("go"),  QStringLiteral("rs"),   QStringLiteral("java"),
                                       QStringLiteral("c"),   QStringLiteral("cpp")};
    if (bracketed.contains(extension)) {
        const Brackets syntax = extension == u"py"   ? Brackets::python
                                : extension == u"rs" ? Brackets::rust
                                                     : Brackets::cStyle;
        delimiters(trimmed, syntax);
        return QStringLiteral("文本与括号结构通过（未运行代码）");
    }
    // An extension with no test of its own passes on the two text rules at the top alone.
    return QStringLiteral("文本非空且无外层围栏");
}

void xml(const QString& text, bool svg)
{
    const XmlLibrary* lib = xmlLibrary();
    if (!lib)
        throw WorkspaceError(QStringLiteral("XML 第 0 行格式错误"));
    static std::once_flag initialised;
    // The library's global set-up has to be complete before a parser is used, and several threads
    // may arrive here at once.
    std::call_once(initialised, [lib] { lib->xmlInitParser(); });
    const QByteArray bytes = text.toUtf8();
    xmlParserCtxtPtr context = lib->xmlNewParserCtxt();
    if (!context)
        throw WorkspaceError(QStringLiteral("XML 第 0 行格式错误"));
    // No network, no DTD loading, entities left unexpanded.
    xmlDocPtr document = lib->xmlCtxtReadMemory(context, bytes.constData(), int(bytes.size()), nullptr, "UTF-8",
                                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // The error belongs to the context and the root's name to the document, so both are read
    // before their owner is freed.
    const xmlError* error = lib->xmlCtxtGetLastError(context);
    // A recorded error of level XML_ERR_ERROR or above fails the text even if a document was built
    // and flagged well-formed; warnings do not.
    const bool wellFormed = document && context->wellFormed && !(error && error->level >= XML_ERR_ERROR);
    const int line = error && error->line > 0 ? error->line : lib->xmlSAX2GetLineNumber(context);
    bool svgRoot = false;
    if (document) {
        const xmlNode* root = lib->xmlDocGetRootElement(document);
        svgRoot = root && root->name && qstrcmp(reinterpret_cast<const char*>(root->name), "svg") == 0;
        lib->xmlFreeDoc(document);
    }
    // Freeing the context does not free the document, hence the two calls. Both come before the
    // throws below, so a failure leaks neither.
    lib->xmlFreeParserCtxt(context);
    if (!wellFormed)
        throw WorkspaceError(QStringLiteral("XML 第 ") + QString::number(line) + QStringLiteral(" 行格式错误"));
    if (svg && !svgRoot)
        throw WorkspaceError(QStringLiteral("未找到 SVG 根元素"));
}

bool javascript(const QString& text, bool module)
{
    static const IcuRegex exported(
        QStringLiteral("(?m)^\\s*export\\s+(?=(?:const|let|var|class|async|function)\\b)"));
    static const IcuRegex moduleWords(QStringLiteral("\\b(?:export|import|await)\\b"));
    QString source = text;
    if (module) {
        // A function body cannot hold export, so it is stripped from declarations: "export const a
        // = 1" is compiled as "const a = 1". "export default" stays and is caught by the word
        // test.
        source = exported.replaceAll(source, QString());
        // A plain word match: import, await or a remaining export gives up on compiling, even
        // inside a string or comment. page then counts the script as skipped, not failed.
        if (moduleWords.contains(source))
            return false;
    }
    const std::optional<QString> error = engineError(source);
    // Node is started only after the engine has refused the text; if node refuses too, the
    // engine's message is the one thrown.
    if (!error || nodeAccepts(source))
        return true;
    throw WorkspaceError(*error);
}

void delimiters(const QString& text, Brackets syntax)
{
    // Literals: backslash escapes and line breaks allowed; a Rust apostrophe
    // opens a literal only as a char literal closed on its line (lifetimes stay out).
    static const QString quoted = QStringLiteral("\"(?:\\\\[\\s\\S]|[^\"\\\\])*+\"|`(?:\\\\[\\s\\S]|[^`\\\\])*+`");
    static const QString apostrophe = QStringLiteral("|'(?:\\\\[\\s\\S]|[^'\\\\])*+'");
    // 'a' and '\n' are matched and removed; in "&'a str" no closing quote follows the letter, so
    // the lifetime stays in the code.
    static const QString charLiteral =
        QStringLiteral("|'(?:\\\\(?:u\\{[0-9A-Fa-f]{1,6}\\}|x[0-9A-Fa-f]{2}|[^\\n])|[^'\\\\\\n])'");
    // Comments and literals share one pattern so that whichever starts first wins: a # inside
    // quotes is text, and a quote after # is comment.
    static const IcuRegex python(QStringLiteral("#.*|") + quoted + apostrophe);
    static const IcuRegex cStyle(QStringLiteral("//.*|(?s:/\\*.*?\\*/)|") + quoted + apostrophe);
    static const IcuRegex rust(QStringLiteral("//.*|(?s:/\\*.*?\\*/)|") + quoted + charLiteral);
    const IcuRegex& pattern = syntax == Brackets::python ? python : syntax == Brackets::rust ? rust : cStyle;
    const QString code = pattern.replaceAll(text, QString());
    // Holds the closers still owed, innermost last. For "([)]" it reaches ")]", and the ")" that
    // comes next is not the "]" owed, so the text fails.
    QString stack;
    for (const QChar c : code) {
        switch (c.unicode()) {
        case '(': stack.append(QLatin1Char(')')); break;
        case '[': stack.append(QLatin1Char(']')); break;
        case '{': stack.append(QLatin1Char('}')); break;
        case ')':
        case ']':
        case '}':
            if (stack.isEmpty() || stack.back() != c)
                throw WorkspaceError(QStringLiteral("括号不匹配"));
            stack.chop(1);
            break;
        default: break;
        }
    }
    // Names the innermost missing closer: "f({" leaves ")}" and reports "}".
    if (!stack.isEmpty())
        throw WorkspaceError(QStringLiteral("缺少闭合符号 ") + stack.back());
}

}  // namespace StudioAutoVerifier
