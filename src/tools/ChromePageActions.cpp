#include "base/Errors.h"
#include "base/IcuRegex.h"
#include "base/Text.h"
#include "store/RunStatus.h"
#include "tools/ChromeClickRisk.h"
#include "tools/ChromeDrawnText.h"
#include "tools/ChromeTabTools.h"
#include "tools/ToolHost.h"
#include "trace/OperationCatalog.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

// The page actions and the login hand-off of the Chrome tools.

namespace {

std::optional<QString> textArgument(const QJsonObject& arguments, const QString& key)
{
    const QJsonValue value = arguments.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A number rounded to the nearest integer, halves away from zero, as decimal
// text; none when absent, not a number or beyond a 64-bit integer.
std::optional<QString> roundedArgument(const QJsonObject& arguments, const QString& key)
{
    const QJsonValue value = arguments.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double rounded = std::round(value.toDouble());
    if (!std::isfinite(rounded) || rounded < -9.2e18 || rounded > 9.2e18)
        return std::nullopt;
    return QString::number(qint64(rounded));
}

// The keys that press what has the focus, read as the extension presses them
// ("+" between the parts, spaces around them, the modifiers in any order):
// Enter and Space with any modifiers, one character with Alt among them (an access key), and the keys
// that choose (the arrows, Home, End and the page keys).
bool activates(const QString& key)
{
    QStringList parts;
    for (const QString& part : key.split(u'+'))
        if (const QString trimmed = text::trimmed(part); !trimmed.isEmpty())
            parts.append(trimmed);
    if (parts.isEmpty())
        return key.isEmpty();
    const QString last = parts.takeLast();
    static const IcuRegex pressing(QStringLiteral("^(?i:enter|return|space)$"));
    if (pressing.contains(last))
        return true;
    const bool alt = std::any_of(parts.begin(), parts.end(),
                                 [](const QString& part) { return part.compare(u"alt", Qt::CaseInsensitive) == 0; });
    if (alt && last.toUcs4().size() == 1)
        return true;
    // The keys that choose: on a radio or a drop-down they choose an option.
    static const IcuRegex choosing(QStringLiteral("^(?i:(arrow)?(up|down|left|right)|home|end|pageup|pagedown)$"));
    return choosing.contains(last);
}

// A fresh token under which a press's preview records the documents it saw,
// so that the press goes only into those.
QString lookToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A fill or a key whose page moved the focus off the field after it is told so; the step line says it too.
void showFocusMoved(ToolCall& call, const QString& result)
{
    const QString first = result.section(u'\n', 0, 0);
    if (first.contains(u"，之后焦点移到了"))
        call.host.updateRun(call.context, runstatus::running, first);
}

}  // namespace

QCoro::Task<QString> ChromeTabTools::click(ToolCall& call)
{
    const std::optional<QString> id = textArgument(call.arguments(), QStringLiteral("id"));
    const QString control = id ? text::trimmed(*id) : QString();
    const QString icon = QStringLiteral("cursorarrow.click");
    const QString look = lookToken();
    if (!control.isEmpty()) {
        QString preview;
        bool previewed = false;
        try {
            preview = co_await send(call, QStringLiteral("previewClick"),
                                    {{QStringLiteral("control"), control}, {QStringLiteral("look"), look}});
            previewed = true;
        } catch (const Cancelled&) {
            throw;
        } catch (const ApprovalDeclined&) {
            throw;  // a frame's card the user declined
        } catch (const std::exception&) {
            preview = QStringLiteral("控件 ") + *id;
        }
        setTargetSummary(call, operationcatalog::cleanPreviewSummary(preview));
        // The extension is given the preview it took; the card and the judgement get what was read in it too.
        QString judged = co_await readDrawnWords(call, preview);
        QString approved;
        if (call.mode() == Access::ask || (call.mode() == Access::scoped && chromeclickrisk::risky(judged))) {
            co_await call.host.approve(call.context, QStringLiteral("点击 Chrome 页面元素"),
                                       chromeclickrisk::shownAsDrawn(judged), icon);
            approved = preview;
        }
        call.check(ToolGate::chrome);
        // Pressed while its text is what was judged; a text that moved on is judged again, and
        // asks where it is risky now (in the ask mode, unless the user approved this very text).
        for (int round = 0;; ++round) {
            ChromeTabPlugin::Arguments arguments{{QStringLiteral("control"), control}, {QStringLiteral("look"), look}};
            if (previewed && call.mode() != Access::full)
                arguments.insert(QStringLiteral("expected"), preview);
            try {
                co_return co_await send(call, QStringLiteral("click"), std::move(arguments));
            } catch (const ChromeTabPlugin::Moved&) {
                throw;
            } catch (const WorkspaceError& error) {
                const QString message = QString::fromUtf8(error.what());
                if (!message.startsWith(controlChanged) || round >= 4)
                    throw;
                preview = message.mid(controlChanged.size());
            }
            setTargetSummary(call, operationcatalog::cleanPreviewSummary(preview));
            judged = co_await readDrawnWords(call, preview);
            if (chromeclickrisk::risky(judged) && call.mode() != Access::full &&
                approved.section(QStringLiteral("\n该位置当前显示："), 0, 0) != preview) {
                co_await call.host.approve(call.context, QStringLiteral("点击 Chrome 页面元素"),
                                           chromeclickrisk::shownAsDrawn(judged), icon);
                approved = preview;
            }
            call.check(ToolGate::chrome);
        }
    }
    const std::optional<QString> x = roundedArgument(call.arguments(), QStringLiteral("x"));
    const std::optional<QString> y = roundedArgument(call.arguments(), QStringLiteral("y"));
    if (!x || !y)
        throw WorkspaceError(clickArguments);
    // Judged as a click on what is drawn at the point, and pressed only while that is still what is there.
    const QString point = QStringLiteral("视口坐标 (") + *x + QStringLiteral(", ") + *y + QStringLiteral(")");
    ChromeTabPlugin::Arguments arguments{{QStringLiteral("x"), *x}, {QStringLiteral("y"), *y}, {QStringLiteral("look"), look}};
    QString preview;
    try {
        preview = co_await send(call, QStringLiteral("previewClick"), arguments);
        arguments.insert(QStringLiteral("expected"), preview);
    } catch (const Cancelled&) {
        throw;
    } catch (const ApprovalDeclined&) {
        throw;
    } catch (const std::exception&) {
        preview = QStringLiteral("无法确认该位置的内容");
    }
    setTargetSummary(call, operationcatalog::cleanPreviewSummary(preview));
    // The extension is given the preview it took; the card and the judgement get what was read in it too.
    const QString judged = co_await readDrawnWords(call, preview);
    if (call.mode() == Access::ask || (call.mode() == Access::scoped && chromeclickrisk::risky(judged)))
        co_await call.host.approve(call.context, QStringLiteral("点击 Chrome 页面元素"),
                                   chromeclickrisk::shownAsDrawn(judged) + u'\n' + point, icon);
    call.check(ToolGate::chrome);
    co_return co_await send(call, QStringLiteral("click"), std::move(arguments));
}

QCoro::Task<QString> ChromeTabTools::readDrawnWords(ToolCall& call, QString preview) const
{
    // Read where it decides or the card shows it; the full mode shows no card.
    if (call.mode() == Access::full || !chromedrawntext::box(preview))
        co_return preview;
    QString screenshot;
    try {
        screenshot = co_await send(call, QStringLiteral("screenshot"),
                                   {{QStringLiteral("annotate"), QStringLiteral("false")}, {QStringLiteral("cursor"), QStringLiteral("false")}});
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        co_return preview;  // unread, it is asked about
    }
    co_return co_await chromedrawntext::read(std::move(preview), std::move(screenshot));
}

QCoro::Task<QString> ChromeTabTools::fill(ToolCall& call)
{
    const std::optional<QString> id = textArgument(call.arguments(), QStringLiteral("id"));
    if (!id || id->isEmpty())
        throw WorkspaceError(fillTarget);
    const std::optional<QString> input = textArgument(call.arguments(), QStringLiteral("text"));
    if (!input || text::utf8Size(*input) > 8000)
        throw WorkspaceError(fillText);
    const QJsonValue submitValue = call.arguments().value(QStringLiteral("submit"));
    const bool submit = submitValue.isBool() && submitValue.toBool();
    const QString look = lookToken();
    ChromeTabPlugin::Arguments arguments{{QStringLiteral("control"), *id},
                                         {QStringLiteral("text"), *input},
                                         {QStringLiteral("submit"), submit ? QStringLiteral("true") : QStringLiteral("false")},
                                         {QStringLiteral("look"), look}};
    // The Enter of a submit is judged as chrome_press_key judges it, on what it presses from the field.
    QString submits;
    if (submit) {
        try {
            submits = co_await send(call, QStringLiteral("previewKey"),
                                    {{QStringLiteral("key"), QStringLiteral("Enter")},
                                     {QStringLiteral("control"), *id},
                                     {QStringLiteral("look"), look}});
            arguments.insert(QStringLiteral("expected"), submits);
        } catch (const Cancelled&) {
            throw;
        } catch (const ApprovalDeclined&) {
            throw;  // a frame's card the user declined
        } catch (const std::exception&) {
            submits = QStringLiteral("无法确认该位置的内容");
        }
    }
    const bool risky = call.mode() == Access::scoped && submit && chromeclickrisk::risky(submits);
    if (call.mode() == Access::ask || risky) {
        // The card names the field as the click card names its control, and what the Enter presses.
        QString field;
        try {
            field = co_await send(call, QStringLiteral("previewClick"), {{QStringLiteral("control"), *id}});
        } catch (const Cancelled&) {
            throw;
        } catch (const ApprovalDeclined&) {
            throw;  // a frame's card the user declined
        } catch (const std::exception&) {
            field = QStringLiteral("控件 ") + *id;
        }
        QString target = QStringLiteral("目标：") + field + QStringLiteral("\n内容：") + *input;
        if (submit)
            target += submits.isEmpty() ? QStringLiteral("\n（输入后按回车提交）")
                                        : QStringLiteral("\n（输入后按回车提交，将触发：") + submits + QStringLiteral("）");
        co_await call.host.approve(call.context, QStringLiteral("在 Chrome 输入文字"), chromeclickrisk::shownAsDrawn(target),
                                   QStringLiteral("character.cursor.ibeam"));
    }
    call.check(ToolGate::chrome);
    const QString result = co_await send(call, QStringLiteral("fill"), std::move(arguments));
    showFocusMoved(call, result);
    co_return result;
}

QCoro::Task<QString> ChromeTabTools::pressKey(ToolCall& call)
{
    const QString key = text::trimmed(textArgument(call.arguments(), QStringLiteral("key")).value_or(QStringLiteral("Enter")));
    const QString icon = QStringLiteral("keyboard");
    if (!activates(key)) {
        co_await askThenCheck(call, QStringLiteral("在 Chrome 按下按键"), key, icon);
        const QString result = co_await send(call, QStringLiteral("pressKey"), {{QStringLiteral("key"), key}});
        showFocusMoved(call, result);
        co_return result;
    }
    // A key that activates the focused control (or the form's button, or an access key's element, or the
    // option a choosing key moves to) is judged as a click on it.
    ChromeTabPlugin::Arguments arguments{{QStringLiteral("key"), key}, {QStringLiteral("look"), lookToken()}};
    QString activated;
    try {
        activated = co_await send(call, QStringLiteral("previewKey"),
                                  {{QStringLiteral("key"), key}, {QStringLiteral("look"), arguments.value(QStringLiteral("look"))}});
        arguments.insert(QStringLiteral("expected"), activated);
    } catch (const Cancelled&) {
        throw;
    } catch (const ApprovalDeclined&) {
        throw;
    } catch (const std::exception&) {
        activated = QStringLiteral("无法确认该位置的内容");
    }
    if (activated.isEmpty()) {
        co_await askThenCheck(call, QStringLiteral("在 Chrome 按下按键"), key, icon);
    } else {
        setTargetSummary(call, operationcatalog::cleanPreviewSummary(activated));
        if (call.mode() == Access::ask || (call.mode() == Access::scoped && chromeclickrisk::risky(activated)))
            co_await call.host.approve(call.context, QStringLiteral("在 Chrome 按下按键"),
                                       chromeclickrisk::shownAsDrawn(activated) + QStringLiteral("\n按键：") + key, icon);
        call.check(ToolGate::chrome);
    }
    co_return co_await send(call, QStringLiteral("pressKey"), std::move(arguments));
}

QCoro::Task<QString> ChromeTabTools::scroll(ToolCall& call)
{
    const QString direction =
        textArgument(call.arguments(), QStringLiteral("direction")).value_or(QStringLiteral("down")).toLower();
    if (direction != u"up" && direction != u"down")
        throw WorkspaceError(scrollDirection);
    ChromeTabPlugin::Arguments arguments{{QStringLiteral("direction"), direction}};
    if (const std::optional<QString> x = roundedArgument(call.arguments(), QStringLiteral("x")))
        arguments.insert(QStringLiteral("x"), *x);
    if (const std::optional<QString> y = roundedArgument(call.arguments(), QStringLiteral("y")))
        arguments.insert(QStringLiteral("y"), *y);
    co_await askThenCheck(call, QStringLiteral("滚动 Chrome 页面"),
                          direction == u"up" ? QStringLiteral("向上滚动") : QStringLiteral("向下滚动"),
                          QStringLiteral("arrow.up.arrow.down"));
    co_return co_await send(call, QStringLiteral("scroll"), std::move(arguments));
}

QCoro::Task<QString> ChromeTabTools::select(ToolCall& call)
{
    const std::optional<QString> id = textArgument(call.arguments(), QStringLiteral("id"));
    const std::optional<QString> option = textArgument(call.arguments(), QStringLiteral("text"));
    if (!id || !option)
        throw WorkspaceError(selectArguments);
    QString control = QStringLiteral("控件 ") + *id;
    if (call.mode() == Access::ask) {
        // The card names the list as the click card names its control.
        try {
            control = co_await send(call, QStringLiteral("previewClick"), {{QStringLiteral("control"), *id}});
        } catch (const Cancelled&) {
            throw;
        } catch (const ApprovalDeclined&) {
            throw;  // a frame's card the user declined
        } catch (const std::exception&) {
        }
    }
    const QString action = QStringLiteral("选择 Chrome 下拉选项");
    const QString icon = QStringLiteral("menubar.arrow.down.rectangle");
    ChromeTabPlugin::Arguments arguments{{QStringLiteral("control"), *id}, {QStringLiteral("text"), *option}};
    if (call.mode() == Access::scoped) {
        // Judged as a key choosing the option is, by the option's own text, and chosen only while it is that.
        const QString choice = co_await send(call, QStringLiteral("previewSelect"), arguments);
        arguments.insert(QStringLiteral("expected"), choice);
        setTargetSummary(call, operationcatalog::cleanPreviewSummary(choice));
        if (chromeclickrisk::risky(choice))
            co_await call.host.approve(call.context, action, chromeclickrisk::shownAsDrawn(choice), icon);
        call.check(ToolGate::chrome);
    } else {
        co_await askThenCheck(call, action, control + QStringLiteral(" → ") + *option, icon);
    }
    co_return co_await send(call, QStringLiteral("select"), std::move(arguments));
}

QCoro::Task<QString> ChromeTabTools::diagnose(ToolCall& call)
{
    co_await askThenCheck(call, QStringLiteral("诊断 Chrome 页面控制台与网络"),
                          QStringLiteral("读取页面加载状态、控制台报错与 4xx/5xx 请求异常"), QStringLiteral("stethoscope"));
    const QString result = co_await send(call, QStringLiteral("diagnose"));
    setTargetSummary(call, operationcatalog::extractURLSummary(result));
    co_return result;
}

QCoro::Task<QString> ChromeTabTools::wait(ToolCall& call)
{
    const QJsonValue secondsValue = call.arguments().value(QStringLiteral("seconds"));
    qint64 seconds = 3;
    if (secondsValue.isDouble()) {
        const double number = secondsValue.toDouble();
        if (std::isfinite(number) && number == std::floor(number))
            seconds = qint64(std::clamp(number, 1.0, 12.0));
    }
    ChromeTabPlugin::Arguments arguments{{QStringLiteral("seconds"), QString::number(seconds)}};
    for (const QString& key : {QStringLiteral("text"), QStringLiteral("url_contains")}) {
        const QString value = textArgument(call.arguments(), key).value_or(QString());
        if (!value.isEmpty())
            arguments.insert(key, text::graphemePrefix(value, 160));
    }
    call.check(ToolGate::chrome);
    co_return co_await send(call, QStringLiteral("wait"), std::move(arguments));
}

QCoro::Task<QString> ChromeTabTools::waitForLogin(ToolCall& call)
{
    const QString url = text::trimmed(textArgument(call.arguments(), QStringLiteral("url")).value_or(QString()));
    const QString reason = text::trimmed(textArgument(call.arguments(), QStringLiteral("reason")).value_or(QString()));
    if (!url.isEmpty()) {
        co_await send(call, QStringLiteral("navigate"), {{QStringLiteral("url"), url}});
    } else {
        try {
            co_await send(call, QStringLiteral("status"));
        } catch (const Cancelled&) {
            throw;
        } catch (const ApprovalDeclined&) {
            throw;  // a frame's card the user declined
        } catch (const std::exception&) {
        }
    }
    m_hooks.raiseChrome();
    const QString action = reason.isEmpty() ? QStringLiteral("请在 Chrome 中完成登录或验证") : reason;
    const QString target = (url.isEmpty() ? QStringLiteral("当前 Chrome 活动标签页") : url) +
                           QStringLiteral("\n请在 ") + m_plugin->browserName() +
                           QStringLiteral(" 中亲自完成密码登录、扫码、二次验证或授权确认；完成后点击下方按钮，"
                                          "Tamsel 将自动检查页面并继续执行后续任务。请勿在聊天框发送密码。");
    co_await call.host.allow(call.context, action, target, QStringLiteral("person.crop.circle"), true, true);
    call.check(ToolGate::chrome);

    // A read that fails leaves its part empty; a card the user declined ends the step as any step's does.
    QString diagnosis;
    QString controls;
    try {
        diagnosis = co_await send(call, QStringLiteral("diagnose"));
    } catch (const Cancelled&) {
        throw;
    } catch (const ApprovalDeclined&) {
        throw;
    } catch (const std::exception&) {
    }
    try {
        controls = co_await send(call, QStringLiteral("inspect"), {{QStringLiteral("query"), QString()}});
    } catch (const Cancelled&) {
        throw;
    } catch (const ApprovalDeclined&) {
        throw;
    } catch (const std::exception&) {
    }
    setTargetSummary(call, operationcatalog::extractURLSummary(diagnosis));
    co_return QStringLiteral("用户已在外部 Chrome 完成操作并交回控制权。\n\n【当前页面诊断】\n") + diagnosis +
        QStringLiteral("\n\n【当前可见交互控件】\n") + text::graphemePrefix(controls, 6000);
}
