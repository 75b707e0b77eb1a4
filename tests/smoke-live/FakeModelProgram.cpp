// A stand-in model provider for the smoke run's end-to-end tests: an
// OpenAI-style chat-completions server on 127.0.0.1 that answers by the last
// user message, and the weather service at the same address.
//
//   tamsel_fake_model [--no-weather] [--port-file PATH]
//
// It prints its port on the first line of standard output and serves until
// it is killed. With --no-weather the city alone gets a text answer instead of
// a weather lookup.

#include "support/ChatChunk.h"
#include "support/FakeModelServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

const QString model = QStringLiteral("fake-model");

// The page the streamed file write delivers: an animated drawing on a
// background colour the tests look for in the preview screenshot.
const QString pelicanPage = QStringLiteral(
    "<!doctype html>\n<html lang=\"zh\">\n<head>\n<meta charset=\"utf-8\">\n<title>鹈鹕骑自行车</title>\n<style>\n"
    "html, body { margin: 0; height: 100%; background: #ff00aa; }\n"
    "svg { display: block; width: 100%; height: 100%; }\n"
    ".wheel { transform-origin: center; transform-box: fill-box; animation: spin 1.2s linear infinite; }\n"
    ".rider { animation: bob 0.6s ease-in-out infinite alternate; }\n"
    "@keyframes spin { from { transform: rotate(0deg); } to { transform: rotate(360deg); } }\n"
    "@keyframes bob { from { transform: translateY(0); } to { transform: translateY(-6px); } }\n"
    "</style>\n</head>\n<body>\n"
    "<svg viewBox=\"0 0 400 300\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"鹈鹕骑自行车\">\n"
    "  <rect x=\"0\" y=\"240\" width=\"400\" height=\"60\" fill=\"#ff00aa\"/>\n"
    "  <g class=\"wheel\"><circle cx=\"120\" cy=\"220\" r=\"40\" fill=\"none\" stroke=\"#333\" stroke-width=\"6\"/>"
    "<line x1=\"80\" y1=\"220\" x2=\"160\" y2=\"220\" stroke=\"#333\" stroke-width=\"3\"/></g>\n"
    "  <g class=\"wheel\"><circle cx=\"280\" cy=\"220\" r=\"40\" fill=\"none\" stroke=\"#333\" stroke-width=\"6\"/>"
    "<line x1=\"240\" y1=\"220\" x2=\"320\" y2=\"220\" stroke=\"#333\" stroke-width=\"3\"/></g>\n"
    "  <path d=\"M120 220 L200 160 L280 220 M200 160 L190 120\" fill=\"none\" stroke=\"#1d4ed8\" stroke-width=\"6\"/>\n"
    "  <g class=\"rider\">\n"
    "    <ellipse cx=\"195\" cy=\"100\" rx=\"45\" ry=\"30\" fill=\"#f8fafc\" stroke=\"#334155\" stroke-width=\"3\"/>\n"
    "    <circle cx=\"235\" cy=\"60\" r=\"18\" fill=\"#f8fafc\" stroke=\"#334155\" stroke-width=\"3\"/>\n"
    "    <path d=\"M250 62 L320 72 L252 80 Z\" fill=\"#f59e0b\" stroke=\"#b45309\" stroke-width=\"2\"/>\n"
    "    <circle cx=\"240\" cy=\"56\" r=\"3\" fill=\"#0f172a\"/>\n"
    "  </g>\n"
    "</svg>\n</body>\n</html>\n");

struct Conversation {
    QString lastUser;  // the text of the last user message
    int toolResults = 0;  // tool results after it
    QStringList tools;  // the function tools offered
};

QString contentText(const QJsonValue& content)
{
    if (content.isString())
        return content.toString();
    QString text;
    for (const QJsonValue& part : content.toArray()) {
        const QJsonObject object = part.toObject();
        if (object.value(u"type").toString() == u"text")
            text += object.value(u"text").toString();
    }
    return text;
}

Conversation read(const QJsonObject& body)
{
    Conversation conversation;
    for (const QJsonValue& tool : body.value(u"tools").toArray())
        conversation.tools.append(tool.toObject().value(u"function").toObject().value(u"name").toString());
    for (const QJsonValue& value : body.value(u"messages").toArray()) {
        const QJsonObject message = value.toObject();
        const QString role = message.value(u"role").toString();
        if (role == u"user") {
            conversation.lastUser = contentText(message.value(u"content"));
            conversation.toolResults = 0;
        } else if (role == u"tool") {
            ++conversation.toolResults;
        }
    }
    return conversation;
}

QJsonObject fields()
{
    return {{QStringLiteral("id"), QStringLiteral("chatcmpl-fake")},
            {QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
            {QStringLiteral("model"), model}};
}

QByteArray chunk(const QJsonObject& delta, const QJsonValue& finish = QJsonValue())
{
    return testsupport::chunk(delta, finish, fields());
}

QByteArray toolStart(const QString& name, int index)
{
    const QJsonObject call{{QStringLiteral("index"), 0},
                           {QStringLiteral("id"), QStringLiteral("call_%1").arg(index)},
                           {QStringLiteral("type"), QStringLiteral("function")},
                           {QStringLiteral("function"),
                            QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("arguments"), QString()}}}};
    return chunk({{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("tool_calls"), QJsonArray{call}}});
}

QByteArray argumentPiece(const QString& piece)
{
    const QJsonObject call{{QStringLiteral("index"), 0},
                           {QStringLiteral("function"), QJsonObject{{QStringLiteral("arguments"), piece}}}};
    return chunk({{QStringLiteral("tool_calls"), QJsonArray{call}}});
}

// One tool call whose arguments arrive in `pieces` parts, the first after
// firstMs and the rest spread over spanMs.
FakeResponse toolCall(const QString& name, const QJsonObject& arguments, int pieces = 1, int firstMs = 0,
                      int spanMs = 0)
{
    static int calls = 0;
    const QString text = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    QList<FakeResponse::Piece> stream{{"data: " + toolStart(name, ++calls) + "\n\n", firstMs}};
    const qsizetype step = (text.size() + pieces - 1) / pieces;
    const int gap = pieces > 1 ? spanMs / (pieces - 1) : 0;
    for (qsizetype at = 0; at < text.size(); at += step) {
        const bool first = at == 0;
        stream.append({"data: " + argumentPiece(text.mid(at, step)) + "\n\n", first ? 0 : gap});
    }
    stream.append({"data: " + chunk(QJsonObject{}, QStringLiteral("tool_calls")) + "\n\n", 0});
    stream.append({"data: [DONE]\n\n", 0});
    return FakeResponse::eventStream(stream);
}

FakeResponse reply(const QString& text)
{
    QList<FakeResponse::Piece> stream;
    stream.append({"data: " + chunk({{QStringLiteral("role"), QStringLiteral("assistant")},
                                     {QStringLiteral("content"), QString()}}) + "\n\n", 30});
    const qsizetype step = 8;
    for (qsizetype at = 0; at < text.size(); at += step)
        stream.append({"data: " + chunk({{QStringLiteral("content"), text.mid(at, step)}}) + "\n\n", 20});
    stream.append({"data: " + chunk(QJsonObject{}, QStringLiteral("stop")) + "\n\n", 0});
    stream.append({"data: [DONE]\n\n", 0});
    return FakeResponse::eventStream(stream);
}

// A text reply in `pieces` parts, the first after firstMs, the rest over spanMs.
FakeResponse streamedReply(const QString& text, int pieces, int firstMs, int spanMs)
{
    QList<FakeResponse::Piece> stream;
    stream.append({"data: " + chunk({{QStringLiteral("role"), QStringLiteral("assistant")},
                                     {QStringLiteral("content"), QString()}}) + "\n\n", firstMs});
    const qsizetype step = (text.size() + pieces - 1) / pieces;
    const int gap = pieces > 1 ? spanMs / (pieces - 1) : 0;
    for (qsizetype at = 0; at < text.size(); at += step)
        stream.append({"data: " + chunk({{QStringLiteral("content"), text.mid(at, step)}}) + "\n\n", at == 0 ? 0 : gap});
    stream.append({"data: " + chunk(QJsonObject{}, QStringLiteral("stop")) + "\n\n", 0});
    stream.append({"data: [DONE]\n\n", 0});
    return FakeResponse::eventStream(stream);
}

FakeResponse plainReply(const QString& text)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), text}};
    return FakeResponse::json({{QStringLiteral("id"), QStringLiteral("chatcmpl-fake")},
                               {QStringLiteral("object"), QStringLiteral("chat.completion")},
                               {QStringLiteral("model"), model},
                               {QStringLiteral("choices"),
                                QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                                       {QStringLiteral("message"), message},
                                                       {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}}});
}

FakeResponse answer(const Conversation& conversation, bool weather)
{
    const QString& user = conversation.lastUser;
    const int round = conversation.toolResults;
    if (user.contains(QStringLiteral("鹈鹕"))) {
        // A turn that offers no file tool takes the page as a fenced block of the reply.
        if (round == 0 && !conversation.tools.contains(QStringLiteral("write_text_file")))
            return streamedReply(QStringLiteral("下面是鹈鹕骑自行车的动画页面：\n\n```html\n") + pelicanPage +
                                     QStringLiteral("```\n\n车轮转动，鹈鹕随踏板上下起伏。"),
                                 40, 300, 3000);
        if (round == 0) {
            const QJsonObject arguments{{QStringLiteral("path"), QStringLiteral("pelican.html")},
                                        {QStringLiteral("base"), QStringLiteral("home")},
                                        {QStringLiteral("content"), pelicanPage},
                                        {QStringLiteral("replace_existing"), true}};
            return toolCall(QStringLiteral("write_text_file"), arguments, 40, 300, 3000);
        }
        return reply(QStringLiteral("已写好 pelican.html：一只鹈鹕骑着自行车，车轮转动，身体上下起伏。"));
    }
    if (user.contains(QStringLiteral("今天天气怎么样")))
        return reply(QStringLiteral("请问你在哪个城市？告诉我城市后我帮你查询。"));
    if (user.trimmed() == QStringLiteral("深圳") || user.contains(QStringLiteral("深圳"))) {
        if (weather && round == 0)
            return toolCall(QStringLiteral("query_weather"),
                            {{QStringLiteral("location"), QStringLiteral("深圳")}, {QStringLiteral("days"), 1}});
        return reply(QStringLiteral("深圳今天多云，气温在 1 到 8 度之间。"));
    }
    if (user.contains(QStringLiteral("card.html"))) {
        if (round == 0)
            return toolCall(QStringLiteral("read_text_file"), {{QStringLiteral("path"), QStringLiteral("card.html")}});
        if (round == 1) {
            const QJsonArray edits{
                QJsonObject{{QStringLiteral("old_text"), QStringLiteral("<h1>旧版状态卡片</h1>")},
                            {QStringLiteral("new_text"), QStringLiteral("<h1>Tamsel 极速工作台</h1>")}},
                QJsonObject{{QStringLiteral("old_text"), QStringLiteral("<article>")},
                            {QStringLiteral("new_text"),
                             QStringLiteral("<article style=\"border-radius:12px;box-shadow:0 6px 24px rgba(0,0,0,.12)\">")}}};
            return toolCall(QStringLiteral("edit_text_file"),
                            {{QStringLiteral("path"), QStringLiteral("card.html")}, {QStringLiteral("edits"), edits}});
        }
        return reply(QStringLiteral("card.html 的标题已改为「Tamsel 极速工作台」，卡片加上了圆角和柔和阴影。"));
    }
    if (user.contains(QStringLiteral("gemini")) || user.contains(QStringLiteral("看看"))) {
        if (round == 0)
            return toolCall(QStringLiteral("list_directory"),
                            {{QStringLiteral("path"), QStringLiteral(".")}, {QStringLiteral("base"), QStringLiteral("home")}});
        return reply(QStringLiteral("我查看了主目录的内容，没有发现相关的桌面端程序。"));
    }
    return reply(QStringLiteral("422 表示请求格式正确但语义无法处理，400 表示请求本身格式错误。"));
}

QByteArray forecast()
{
    return R"({"latitude":22.54,"longitude":114.06,"timezone":"Asia/Shanghai",)"
           R"("current":{"time":"2026-12-20T12:00","temperature_2m":18.5,"apparent_temperature":18.0,)"
           R"("relative_humidity_2m":70,"precipitation":0.0,"weather_code":2,"wind_speed_10m":9.0},)"
           R"("hourly":{"time":[],"temperature_2m":[],"precipitation_probability":[]},)"
           R"("daily":{"time":["2026-12-20"],"temperature_2m_max":[21.0],"temperature_2m_min":[14.0],)"
           R"("weather_code":[2],"precipitation_probability_max":[10]}})";
}

QByteArray places()
{
    return R"({"results":[{"name":"深圳","latitude":22.54,"longitude":114.06,"country":"中国","timezone":"Asia/Shanghai"}]})";
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool weather = !arguments.contains(QStringLiteral("--no-weather"));
    const qsizetype portFile = arguments.indexOf(QStringLiteral("--port-file"));

    FakeModelServer server;
    if (server.port() == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    server.route("/v1/models", FakeResponse::json({{QStringLiteral("object"), QStringLiteral("list")},
                                                   {QStringLiteral("data"),
                                                    QJsonArray{QJsonObject{{QStringLiteral("id"), model},
                                                                           {QStringLiteral("object"), QStringLiteral("model")}}}}}));
    server.route("/v1/forecast", FakeResponse::text(forecast(), 200, "application/json"));
    server.route("/v1/search", FakeResponse::text(places(), 200, "application/json"));
    QObject::connect(&server, &FakeModelServer::requestArrived, &server, [&server, weather](int index) {
        const RecordedRequest& request = server.requests().at(index);
        const QByteArray path = request.path.split('?').value(0);
        if (path == "/v1/models" || path == "/v1/forecast" || path == "/v1/search")
            return;
        if (request.method != "POST" || !path.endsWith("/chat/completions")) {
            server.enqueue(FakeResponse::text("not found", 404));
            return;
        }
        const QJsonObject body = request.json();
        const Conversation conversation = read(body);
        const bool streamed = body.value(u"stream").toBool(false);
        FakeResponse response = answer(conversation, weather);
        // A request that asks for no stream gets a short text answer whole.
        if (!streamed)
            response = plainReply(QStringLiteral("好的。"));
        server.enqueue(std::move(response));
    });

    const QByteArray port = QByteArray::number(server.port());
    if (portFile >= 0 && portFile + 1 < arguments.size()) {
        QFile file(arguments.at(portFile + 1));
        if (file.open(QIODevice::WriteOnly))
            file.write(port + '\n');
    }
    std::fprintf(stdout, "%s\n", port.constData());
    std::fflush(stdout);
    return app.exec();
}
