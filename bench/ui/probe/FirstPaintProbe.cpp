// A toolkit plugin the start-up bench loads into the real program
// (QT_QPA_GENERIC_PLUGINS=tamselfirstpaint, QT_PLUGIN_PATH at this plugin's
// folder), so that the program runs from its own main, unchanged: it prints
// "painted" once the first paint of a window is done, then, two seconds
// later, the idle resident memory, and ends the process.
#include "../ProcessStatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGenericPlugin>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_painted || event->type() != QEvent::Paint || !watched->isWidgetType()
            || !static_cast<QWidget*>(watched)->isWindow())
            return false;
        m_painted = true;
        // Once this paint is drawn and on the screen, as the bare window
        // reports its own: the event is delivered before anything is drawn.
        QTimer::singleShot(0, this, [this] {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(2000, this, [] {
                std::printf("residentKB %ld\n", processStatusKB());
                std::fflush(stdout);
                std::_Exit(0);
            });
        });
        return false;
    }

private:
    bool m_painted = false;
};

}  // namespace

class FirstPaintProbe : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "FirstPaintProbe.json")

public:
    QObject* create(const QString&, const QString&) override
    {
        auto* watcher = new FirstPaint;
        QCoreApplication::instance()->installEventFilter(watcher);
        return watcher;
    }
};

#include "FirstPaintProbe.moc"
