#include "agent/calls/InterfaceTools.h"

#include "files/LocalFileOperation.h"
#include "projects/ProjectAction.h"

namespace interfacetools {

const QSet<QString>& chromeTools()
{
    static const QSet<QString> names{
        QStringLiteral("chrome_navigate"),   QStringLiteral("chrome_use_site"),  QStringLiteral("chrome_read"),
        QStringLiteral("chrome_inspect"),    QStringLiteral("chrome_click"),     QStringLiteral("chrome_fill"),
        QStringLiteral("chrome_press_key"),  QStringLiteral("chrome_scroll"),    QStringLiteral("chrome_select"),
        QStringLiteral("chrome_screenshot"), QStringLiteral("chrome_tabs"),      QStringLiteral("chrome_switch_tab"),
        QStringLiteral("chrome_diagnose"),   QStringLiteral("chrome_wait"),      QStringLiteral("chrome_wait_for_login"),
    };
    return names;
}

const QSet<QString>& inAppBrowserTools()
{
    static const QSet<QString> names{
        QStringLiteral("open_page"),          QStringLiteral("read_page"),
        QStringLiteral("wait_for_browser_login"), QStringLiteral("inspect_page_controls"),
        QStringLiteral("click_page_control"), QStringLiteral("fill_page_control"),
    };
    return names;
}

const QSet<QString>& desktopTools()
{
    static const QSet<QString> names{
        QStringLiteral("list_apps"),    QStringLiteral("open_app"),       QStringLiteral("inspect_window"),
        QStringLiteral("press_button"), QStringLiteral("fill_app_field"),
    };
    return names;
}

const QSet<QString>& interfaceTools()
{
    static const QSet<QString> names = [] {
        QSet<QString> all = chromeTools();
        all.unite(inAppBrowserTools());
        all.unite(desktopTools());
        all.insert(QStringLiteral("read_window_text"));
        return all;
    }();
    return names;
}

bool isInterfaceTool(const QString& name)
{
    return interfaceTools().contains(name);
}

bool isChromeTool(const QString& name)
{
    return chromeTools().contains(name);
}

bool isLoopGuardFailureTool(const QString& name)
{
    static const QSet<QString> names{QStringLiteral("chrome_click"), QStringLiteral("chrome_wait"),
                                     QStringLiteral("press_button"), QStringLiteral("click_page_control")};
    return names.contains(name);
}

bool isReadTool(const QString& name)
{
    static const QSet<QString> names{QStringLiteral("list_directory"), QStringLiteral("read_text_file"),
                                     QStringLiteral("read_multiple_files"), QStringLiteral("search_project_text")};
    return names.contains(name);
}

bool isProjectAction(const QString& name)
{
    return projectaction::fromRawValue(name).has_value();
}

bool isEngineeringTool(const QString& name)
{
    static const QSet<QString> names{
        QStringLiteral("search_project_text"), QStringLiteral("inspect_project"), QStringLiteral("run_command"),
        QStringLiteral("manage_background_command"), QStringLiteral("bind_project_directory"),
        QStringLiteral("read_terminal_output"), QStringLiteral("run_saved_project_command"),
        QStringLiteral("save_text"),
    };
    return LocalFiles::handles(name) || isProjectAction(name) || names.contains(name);
}

bool isWebLookupTool(const QString& name)
{
    return name == u"web_search" || name == u"fetch_webpage" || name == u"query_weather";
}

}  // namespace interfacetools
