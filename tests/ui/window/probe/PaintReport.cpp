// A toolkit plugin the start rows load into the built program
// (QT_QPA_GENERIC_PLUGINS=tamselpaintreport, QT_PLUGIN_PATH at this plugin's
// folder): it prints "painted" once a window's first paint is delivered.
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QWidget>

#include <cstdio>

namespace {

class PaintReport : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_painted || event->type() != QEvent::Paint || !watched->isWidgetType()
            || !static_cast<QWidget*>(watched)->isWindow())
            return false;
        m_painted = true;
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
        return false;
    }

private:
    bool m_painted = false;
};

}  // namespace

class PaintReportPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "PaintReport.json")

public:
    QObject* create(const QString&, const QString&) override
    {
        auto* report = new PaintReport;
        QCoreApplication::instance()->installEventFilter(report);
        return report;
    }
};

#include "PaintReport.moc"
