#pragma once

#include "ui/kit/SkinPalette.h"
#include "web/ChromeTabPlugin.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

// The extensions page's Chrome row: "Chrome 扩展", the bridge state read each
// time the row is drawn (no manifest: not set up; a manifest but no host on the
// socket: waiting for the browser; a host that answers: ready), and "检查连接", whose result stays
// in an alert until the user dismisses it.
class SettingsChromeRow : public QWidget {
    Q_OBJECT
public:
    static inline const QString ready = QStringLiteral("本机桥接已就绪");
    static inline const QString unconfigured = QStringLiteral("尚未配置");
    static inline const QString waiting = QStringLiteral("等待浏览器连接");
    static inline const QString alertTitle = QStringLiteral("Chrome 扩展状态");

    explicit SettingsChromeRow(ChromeTabPlugin::Setup setup, SkinPalette ink, QWidget* parent = nullptr);

    QLabel* state() const { return m_state; }
    QPushButton* checkButton() const { return m_check; }
    // The last finished check's text while its alert shows; empty otherwise.
    const std::optional<QString>& status() const { return m_status; }
    QMessageBox* alert() const { return m_alert; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> check();
    void show(const QString& text);
    void readState();

    ChromeTabPlugin m_bridge;
    QLabel* m_state = nullptr;
    QPushButton* m_check = nullptr;
    QPointer<QMessageBox> m_alert;
    std::optional<QString> m_status;
};
