/*
 * Builds the two callbacks through which the update checker shows its notices as message boxes.
 * One tells whether the app is active with no modal dialog open; the other turns a notice into a
 * box that opens without blocking and deletes itself on closing. Both are plain functions handed
 * back by value, and the second keeps a pointer to the checker, which has to outlive it.
 */
#include "ui/window/UpdateAlerts.h"
#include "ui/kit/PlainText.h"

#include "ui/kit/AlertWidth.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace UpdateAlerts {

AppUpdates::Presenter presenter(AppUpdates& updates, std::function<QWidget*()> window)
{
    AppUpdates::Presenter presenter;
    presenter.isReady = [] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive && !QApplication::activeModalWidget();
    };
    AppUpdates* checker = &updates;
    presenter.present = [checker, window](const AppUpdates::Notice& notice) {
        const AppUpdates::AlertText text = checker->alertText(notice);
        // Looked up for each notice, not when the presenter is built; without a window the box has
        // no parent.
        QWidget* parent = window ? window() : nullptr;
        auto* box = new QMessageBox(parent);
        box->setObjectName(QStringLiteral("UpdateAlert"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowTitle(QStringLiteral("Tamsel"));
        box->setText(text.message);
        box->setInformativeText(text.informative);
        plaintext::labelsOf(box);
        alertwidth::keepTitleWhole(*box);
        QList<QPushButton*> buttons;
        for (qsizetype i = 0; i < text.buttons.size(); ++i)
            buttons.append(box->addButton(text.buttons.at(i), i == 0 ? QMessageBox::AcceptRole
                                                                      : QMessageBox::RejectRole));
        if (notice.kind == AppUpdates::Notice::Kind::available && buttons.size() == 2) {
            // Escape answers "later"; Return presses neither button.
            box->setEscapeButton(buttons.at(1));
            for (QPushButton* button : buttons)
                button->setAutoDefault(false);
            // Copied now, so the page opened is the one known when the alert appeared, even if the
            // feed changes while it is up.
            const QUrl downloads = checker->feed().downloads;
            QPushButton* go = buttons.at(0);
            // finished comes however the box is closed, so the clicked button is compared: "later"
            // and Escape open nothing. A link whose scheme is not https is dropped silently.
            QObject::connect(box, &QMessageBox::finished, box, [box, go, downloads] {
                if (box->clickedButton() == go && downloads.scheme() == QStringLiteral("https"))
                    QDesktopServices::openUrl(downloads);
            });
        }
        // Over a visible main window the alert is bound to it; otherwise it stands alone.
        if (parent && parent->isVisible())
            box->setWindowModality(Qt::WindowModal);
        else
            box->setWindowModality(Qt::ApplicationModal);
        box->open();
        // Showing the box makes its first button the default one; the
        // download button has no key of its own.
        if (notice.kind == AppUpdates::Notice::Kind::available)
            for (QPushButton* button : buttons)
                button->setDefault(false);
    };
    return presenter;
}

}  // namespace UpdateAlerts
