// A small window for the desktop tools' live tests: Chinese and English
// labels, buttons whose presses are logged, credential fields, a multi-line
// editor and a second window; "--wall" shows 300 buttons instead.
#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The log path is read from the environment on each call, and the file is closed on return, so a
// reader can follow events while the window is still open. With the variable unset or the file
// unopenable, the line is dropped silently.
void logLine(const QString& line)
{
    QFile file(qEnvironmentVariable("TAMSEL_PROBE_LOG"));
    if (file.fileName().isEmpty() || !file.open(QIODevice::Append))
        return;
    file.write(line.toUtf8() + '\n');
}

// The object name doubles as the log key: typing "ab" into city key by key logs "city=a", then
// "city=ab". The parent owns the returned field.
QLineEdit* field(QWidget* parent, QVBoxLayout* layout, const QString& name, const QString& placeholder,
                 const QString& object)
{
    auto* edit = new QLineEdit(parent);
    if (!name.isEmpty())
        edit->setAccessibleName(name);
    edit->setPlaceholderText(placeholder);
    edit->setObjectName(object);
    layout->addWidget(edit);
    // The name is captured by value because the reference is gone when the signal fires.
    // textChanged, unlike textEdited, also reports text set by program.
    QObject::connect(edit, &QLineEdit::textChanged, [object](const QString& text) { logLine(object + "=" + text); });
    return edit;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tamsel_desktop_probe"));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(20);
    app.setFont(font);
    if (app.arguments().contains(QStringLiteral("--wall"))) {
        auto* wall = new QWidget;
        wall->setWindowTitle(QStringLiteral("按钮墙"));
        QFont small = font;
        small.setPixelSize(11);
        wall->setFont(small);
        auto* grid = new QGridLayout(wall);
        grid->setSpacing(2);
        // Twenty buttons to a row: number 45 lands in row 2, column 5, and 300 fill 15 rows.
        for (int i = 0; i < 300; ++i)
            grid->addWidget(new QPushButton(QStringLiteral("按钮%1").arg(i), wall), i / 20, i % 20);
        wall->resize(1280, 800);
        wall->show();
        return app.exec();
    }

    auto* main = new QWidget;
    main->setObjectName(QStringLiteral("probe_main"));
    main->setWindowTitle(QStringLiteral("探针主窗口"));
    auto* layout = new QVBoxLayout(main);
    layout->addWidget(new QLabel(QStringLiteral("欢迎使用探针"), main));
    layout->addWidget(new QLabel(QStringLiteral("Hello probe"), main));
    field(main, layout, QStringLiteral("城市"), QString(), QStringLiteral("city"));
    QLineEdit* password = field(main, layout, QStringLiteral("登录"), QString(), QStringLiteral("login"));
    // Only the display is masked; the log line still carries the text as typed.
    password->setEchoMode(QLineEdit::Password);
    field(main, layout, QString(), QStringLiteral("验证码"), QStringLiteral("sms_code"));
    field(main, layout, QStringLiteral("PIN码"), QString(), QStringLiteral("pin"));
    // Only the object name hints at a key here; the accessible name is an ordinary word.
    field(main, layout, QStringLiteral("名称"), QString(), QStringLiteral("api_key_input"));
    auto* editor = new QTextEdit(main);
    editor->setAccessibleName(QStringLiteral("正文"));
    layout->addWidget(editor);
    for (const QString& label : {QStringLiteral("确定"), QStringLiteral("Cancel")}) {
        auto* button = new QPushButton(label, main);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [label] { logLine(QStringLiteral("pressed ") + label); });
    }
    main->resize(640, 720);
    main->move(40, 40);
    main->show();

    auto* second = new QWidget;
    second->setWindowTitle(QStringLiteral("探针第二窗口"));
    auto* secondLayout = new QVBoxLayout(second);
    secondLayout->addWidget(new QLabel(QStringLiteral("第二个窗口"), second));
    second->resize(400, 300);
    // The main window spans x 40 to 680, so starting at 760 keeps the two apart where the window
    // system honours positions.
    second->move(760, 40);
    second->show();
    // The second window was shown last and may have taken the focus, so it is asked back for the
    // main one.
    main->activateWindow();
    return app.exec();
}
