#include <QApplication>
#include <QMainWindow>

#include <csignal>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tamsel"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tamsel"));
    window.resize(1280, 820);
    window.show();
    return app.exec();
}
