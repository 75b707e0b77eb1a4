#pragma once

#include "base/CancellationToken.h"
#include "engines/EngineInspection.h"
#include "ui/kit/SkinPalette.h"

#include <QCoroTask>
#include <QFrame>
#include <QMap>
#include <functional>
#include <optional>

class Connections;
class ModelSelection;
class QVBoxLayout;

// The "本机原厂引擎" panel: detects the eight official engines and installs,
// logs in, attaches, syncs and removes them. Engine connections are made here
// and nowhere else in the island.
class OfficialEngineDock : public QFrame {
    Q_OBJECT
public:
    struct Operations {
        std::function<QCoro::Task<QList<CLIInstallation>>(CancellationToken)> discover;
        std::function<QCoro::Task<>(OfficialCLIEngine)> install;
        // The engine's own defaults for the missing ones.
        static Operations standard();
    };
    enum class RowState { detecting, installing, notInstalled, versionUnknown, awaitingLogin, attached, ready };

    OfficialEngineDock(Connections& connections, ModelSelection& selection, bool expanded, Operations operations = Operations::standard(),
                       SkinPalette ink = SkinPalette::classic(), QWidget* parent = nullptr);
    ~OfficialEngineDock() override;

    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool busy() const { return m_busy; }
    const QList<CLIInstallation>& engines() const { return m_engines; }
    const std::optional<QString>& notice() const { return m_notice; }

    std::optional<CLIInstallation> record(OfficialCLIEngine engine) const;
    std::optional<APIConnection> existing(OfficialCLIEngine engine) const;
    RowState state(OfficialCLIEngine engine) const;
    static QString status(OfficialCLIEngine engine, const std::optional<CLIInstallation>& record);
    QString badge() const;

    void refresh();
    // "一键安装": shows the card naming the exact command; install() runs on its "安装".
    void confirmInstall(OfficialCLIEngine engine);
    const std::optional<OfficialCLIEngine>& pendingInstall() const { return m_pendingInstall; }
    void install(OfficialCLIEngine engine);
    void connectEngine(const CLIInstallation& record, const std::optional<APIConnection>& existing);
    void login(OfficialCLIEngine engine);
    void remove(OfficialCLIEngine engine);
    void copyInstallCommand(OfficialCLIEngine engine);

signals:
    void expandedChanged(bool expanded);
    void changed();

private:
    QCoro::Task<> detect(CancellationToken token);
    void setNotice(const QString& text);
    void render();
    QWidget* header();
    QWidget* row(OfficialCLIEngine engine);
    QWidget* primary(OfficialCLIEngine engine);
    QWidget* installCard(OfficialCLIEngine engine);

    Connections& m_connections;
    ModelSelection& m_selection;
    Operations m_operations;
    SkinPalette m_ink;
    bool m_expanded = false;
    bool m_busy = false;
    QList<CLIInstallation> m_engines;
    // The install command of each engine as last detected, for the tooltips; the
    // card and the copy make theirs afresh.
    QMap<OfficialCLIEngine, QString> m_commands;
    std::optional<QString> m_notice;
    std::optional<OfficialCLIEngine> m_pendingInstall;
    CancellationToken m_detection;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_body = nullptr;
};
