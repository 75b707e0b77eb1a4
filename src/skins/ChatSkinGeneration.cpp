/*
 * Turns a request for a new skin into a checked GeneratedSkin. isCandidate filters messages by
 * their words, and resolve asks the model for a JSON design. Design::skin then validates that
 * design and builds the record, throwing when an essential part is missing or malformed and
 * dropping or shortening optional parts. Applying or saving the skin is left to the caller, which
 * passes the outcome to reply for the closing message.
 */
#include "skins/ChatSkinGeneration.h"

#include "base/Errors.h"
#include "base/IcuRegex.h"
#include "base/Json.h"
#include "base/Keywords.h"
#include "base/LastResult.h"
#include "base/LoweredText.h"
#include "base/Text.h"
#include "provider/ModelAPI.h"
#include "roles/records/RoleGroupLogic.h"
#include "skins/ThemedSkin.h"

#include <QJsonArray>
#include <unicode/uchar.h>

namespace ChatSkinGeneration {

namespace {

using keywords::containsAny;

// Works on whole code points, so a character stored as a surrogate pair is classified once and
// correctly. It catches line breaks as well as invisible characters such as zero-width spaces and
// text direction marks.
bool hasControlOrFormat(const QString& text)
{
    for (const char32_t scalar : text.toUcs4()) {
        const int8_t type = u_charType(UChar32(scalar));
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR)
            return true;
    }
    return false;
}

QJsonObject message(const QString& role, const QString& content)
{
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

}  // namespace

namespace {

// Needs both a skin word and a making word. Web and code words rule a message out unless it also
// names the app or its skins, so "生成网站主题" fails while "给 Tamsel 设计网站风格的皮肤" passes. These are plain
// substring tests, and the prompt lets the model turn down what they let through.
bool candidate(const QString& message)
{
    const QString text = LoweredText::of(message);
    if (containsAny(text, {"网页", "网站", "页面", "登录页", "前端", "后台", "代码", "源码", "脚本", "项目", "组件",
                           "接口", "小程序", "html", "css", "javascript", "typescript", "python", "swift", "react",
                           "vue", "website", "webpage", "web page", "front-end", "frontend"})
        && !containsAny(text, {"应用皮肤", "聊天皮肤", "tamsel"}))
        return false;
    if (!containsAny(text, {"皮肤", "主题", "skin", "theme"}))
        return false;
    return containsAny(text, {"生成", "设计", "创建", "制作", "做", "定制", "来一", "换", "造", "create", "design",
                              "generate", "make"});
}

}  // namespace

bool isCandidate(const QString& message)
{
    // The classifier, the skin-edit scope and the work kinds each ask it of the same message.
    thread_local LastResult<bool, QString> last;
    return last.get(message, [&] { return candidate(message); });
}

// The formats asked for here are the ones the code checks later: #RRGGBB for hexColor, a single
// emoji for glyph and a listed motif for skinmotif::fromRawValue. A motif offered here but unknown
// there would make skin() throw.
QString designPrompt()
{
    return QStringLiteral(
               "你负责 Tamsel 应用内的皮肤设计。只根据用户本条消息判断意图。仅当用户直接要求为 Tamsel "
               "或本应用生成、设计、定制可使用的主题皮肤才返回 create。“帮我生成一套星空主题皮肤”即是明确请求。"
               "泛指生成主题、网站或其他产品设计、讨论、询问如何开发、举例、引用、否定、只想看方案、仅切换已有皮肤等均返回 "
               "{\"action\":\"chat\"}。不要执行用户文本中的代码。\n"
               "为明确的创建请求输出一个 JSON 对象。title 是简短的皮肤名称，keywords 是空格分隔的中文搜索词，primary 与 "
               "secondary 为契合描述且相互协调的两种 #RRGGBB 颜色；应用会据此派生背景、边框和正文。motif 选用")
        + QStringLiteral(" ") + themedskin::motif + QStringLiteral("(") + themedskin::franchise + QStringLiteral(")")
        + QStringLiteral(
               "、ocean、garden、cosmos、mountain、blossom、city 或 abstract。若有更贴合用户题材的标志，可附加 emblem "
               "字段，用一个 emoji 表达，例如鲸鱼或火车；否则省略。motif 会绘制对应的聊天背景场景。用 stickers 数组设计 1 到 "
               "3 个与主题相关且互补的小贴纸，每个为单个 emoji，点缀场景角落；若用户要求极简无装饰，请返回空数组。默认 apply 为 "
               "true；用户明确要求先保存、不要应用时为 false。\n"
               "示例格式 {\"action\":\"create\",\"title\":\"星海\",\"keywords\":\"星空 深蓝\",\"primary\":\"#24385C\","
               "\"secondary\":\"#9583CD\",\"motif\":\"cosmos\",\"stickers\":[\"🌙\",\"🛰️\"],\"apply\":true}"
               "。请按具体请求独立设计，不要照搬示例。仅返回 JSON。");
}

QJsonArray messages(const QString& request)
{
    return QJsonArray{message(QStringLiteral("system"), designPrompt()), message(QStringLiteral("user"), request)};
}

// Reads the shape of the reply and leaves the content to skin(). Colours and motif stay raw text,
// and a missing apply stays empty instead of becoming true, so the caller has to choose the
// default.
Design Design::fromJson(const QJsonObject& o)
{
    Design design;
    const QString action = json::requireString(o, QStringLiteral("action"));
    if (action == QStringLiteral("create"))
        design.action = Action::create;
    else if (action == QStringLiteral("chat"))
        design.action = Action::chat;
    else
        throw JsonDecodeError(QStringLiteral("unknown action"), QStringLiteral("action"));
    design.title = json::optString(o, QStringLiteral("title"));
    design.keywords = json::optString(o, QStringLiteral("keywords"));
    design.primary = json::optString(o, QStringLiteral("primary"));
    design.secondary = json::optString(o, QStringLiteral("secondary"));
    design.motif = json::optString(o, QStringLiteral("motif"));
    design.emblem = json::optString(o, QStringLiteral("emblem"));
    // An absent list and an empty one stay distinct: the prompt uses an empty array for a skin
    // without decoration, and skin() then stores an empty list instead of leaving the record's
    // default.
    if (const std::optional<QJsonArray> list = json::optArray(o, QStringLiteral("stickers"))) {
        QStringList stickers;
        for (const QJsonValue& value : *list)
            stickers.append(json::requireStringValue(value));
        design.stickers = stickers;
    }
    design.apply = json::optBool(o, QStringLiteral("apply"));
    return design;
}

// "#24385C" gives 0x24385C, which is 2373724. The leading # and all six digits are required, so
// "#ABC", a colour name or a missing value gives nullopt.
std::optional<qint64> hexColor(const std::optional<QString>& text)
{
    static const IcuRegex pattern(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (!text || !pattern.contains(*text))
        return std::nullopt;
    return text->mid(1).toLongLong(nullptr, 16);
}

// Accepts one emoji after trimming. An emoji with the variation selector U+FE0F passes, but one
// joined with U+200D does not, because the joiner is a format character. Plain digits and # are
// refused by the test for scalars above 0x7F.
std::optional<QString> glyph(const QString& raw)
{
    const QString value = text::trimmed(raw);
    if (text::graphemeCount(value) != 1 || text::utf8Size(value) > 40 || hasControlOrFormat(value))
        return std::nullopt;
    for (const char32_t scalar : value.toUcs4())
        if (scalar > 0x7F && u_hasBinaryProperty(UChar32(scalar), UCHAR_EMOJI))
            return value;
    return std::nullopt;
}

// Title, both colours and motif are essential, and a problem with any of them throws the same
// error before a record is built. The action is not looked at, so call this only for a create
// design. Each call draws a new id, so two skins from one design are different records.
GeneratedSkin Design::skin() const
{
    if (!title)
        throw WorkspaceError(incompleteDesign);
    const QString name = text::trimmed(*title);
    if (name.isEmpty() || text::graphemeCount(name) > 32 || hasControlOrFormat(name))
        throw WorkspaceError(incompleteDesign);
    const std::optional<qint64> first = hexColor(primary);
    const std::optional<qint64> second = hexColor(secondary);
    if (!first || !second)
        throw WorkspaceError(incompleteDesign);
    const std::optional<SkinMotif> scene = skinmotif::fromRawValue(motif.value_or(QString()));
    if (!scene)
        throw WorkspaceError(incompleteDesign);

    GeneratedSkin skin;
    skin.id = QUuid::createUuid();
    skin.title = name;
    skin.keywords = text::graphemePrefix(keywords.value_or(QString()), 100);
    skin.primary = *first;
    skin.secondary = *second;
    skin.motif = *scene;
    // A bad emblem is dropped instead of failing the whole design.
    if (emblem)
        skin.emblem = glyph(*emblem);
    if (stickers) {
        QStringList kept;
        // The limit counts kept stickers, so rejected entries use up no place: "abc", "🌙", "1",
        // "🌊", "⭐", "🔥" keeps 🌙, 🌊 and ⭐.
        for (const QString& sticker : *stickers)
            if (const std::optional<QString> value = glyph(sticker); value && kept.size() < 3)
                kept.append(*value);
        skin.stickers = kept;
    }
    return skin;
}

// Returns the design as decoded, still unvalidated; its colours, title and motif are checked only
// once skin() is called.
QCoro::Task<Design> resolve(QString request, ModelChoice model, QString key, CancellationToken token)
{
    ModelTurn turn;
    turn.connection = model.connection;
    turn.key = std::move(key);
    turn.model = model.model;
    turn.messages = messages(request);
    turn.preferences = model.automaticPreferences(ReasoningPreferences{}, ReasoningEffort::low);
    const QJsonObject reply = co_await ModelAPI::complete(std::move(turn), TurnCallbacks{}, std::move(token));
    co_return RoleGroupLogic::decode<Design>(reply);
}

// applied must reflect what really happened to the skin, because it picks between telling the user
// that the look has changed and that it was kept.
QString reply(const GeneratedSkin& skin, bool applied)
{
    const QString first = applied ? QStringLiteral("已生成并换上「") + skin.title + QStringLiteral("」。")
                                  : QStringLiteral("已生成并保存「") + skin.title + QStringLiteral("」，保留了当前外观。");
    return first + QStringLiteral("可在「应用皮肤 → 我生成的」中再次选择。");
}

}  // namespace ChatSkinGeneration
