/*
 * Shows the bridge state in a label and runs a connection check on request. Each paint of the row
 * calls readState(), so the label follows the bridge without a timer or signal. A press launches
 * check(), which waits for the diagnosis and passes its text to show(), where one alert is opened
 * or, if still open, given the new text.
 */
#include "ui/settings/SettingsChromeRow.h"
#include "ui/kit/PlainText.h"

#include "base/Async.h"
#include "ui/kit/AlertWidth.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

SettingsChromeRow::SettingsChromeRow(ChromeTabPlugin::Setup setup, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_bridge(std::move(setup))
{
    setObjectName(QStringLiteral("SettingsChromeRow"));
    setFixedHeight(35);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(24, 0, 24, 0);
    line->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Chrome 扩展"));
    title->setStyleSheet(QStringLiteral("font-size:13px;font-weight:500;color:%1;").arg(ink.text.name()));
    line->addWidget(title);
    line->addStretch(1);
    m_state = new QLabel;
    m_state->setStyleSheet(QStringLiteral("font-size:13px;color:%1;").arg(ink.muted.name()));
    // Room for every state, so a change found while drawing never clips it.
    m_state->ensurePolished();
    const QFontMetrics metrics = m_state->fontMetrics();
    m_state->setMinimumWidth(std::max({metrics.horizontalAdvance(ready), metrics.horizontalAdvance(unconfigured),
                                       metrics.horizontalAdvance(waiting)}) + 2);
    m_state->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(m_state);
    m_check = new QPushButton(QStringLiteral("检查连接"));
    line->addWidget(m_check);
    readState();
    // Every press starts its own check; the last one to finish is what the alert shows.
    connect(m_check, &QPushButton::clicked, this, [this] { async::launch(check()); });
}

void SettingsChromeRow::readState()
{
    // The manifest comes first: without it the host is not asked at all.
    const QString text = !m_bridge.manifestInstalled() ? unconfigured : m_bridge.hostReachable() ? ready : waiting;
    // This runs inside paintEvent(), so the label is touched only when its text really changes.
    if (m_state->text() != text)
        m_state->setText(text);
}

void SettingsChromeRow::paintEvent(QPaintEvent* event)
{
    readState();
    QWidget::paintEvent(event);
}

QCoro::Task<> SettingsChromeRow::check()
{
    // The row may be deleted during the wait; the guarded pointer then turns null and the result
    // is dropped.
    QPointer<SettingsChromeRow> self(this);
    // The copy lives in the coroutine, so the diagnosis does not use a member of a deleted row.
    const ChromeTabPlugin bridge = m_bridge;
    const QString text = co_await bridge.diagnosis();
    if (self)
        self->show(text);
}

void SettingsChromeRow::show(const QString& text)
{
    m_status = text;
    if (!m_alert) {
        m_alert = new QMessageBox(QMessageBox::Information, alertTitle, text, QMessageBox::NoButton, window());
        // Deletion on close resets the guarded m_alert, and the next result opens a fresh alert.
        m_alert->setAttribute(Qt::WA_DeleteOnClose);
        plaintext::labelsOf(m_alert);
        alertwidth::keepTitleWhole(*m_alert);
        m_alert->addButton(QStringLiteral("好"), QMessageBox::AcceptRole);
        // The button, Escape or the window's close all dismiss it.
        connect(m_alert, &QMessageBox::finished, this, [this] {
            m_status.reset();
            // The repaint reads the bridge state again after the alert is gone.
            update();
        });
        m_alert->open();
        return;
    }
    m_alert->setText(text);
}
