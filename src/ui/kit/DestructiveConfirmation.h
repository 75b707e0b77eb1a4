#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

// The box that asks before a destructive action: the cancel button ("取消"
// unless named otherwise) is the default and the escape button, the action's
// button sits in the destructive role; it opens window-modal and is deleted
// when it closes.
struct DestructiveConfirmation {
    QString objectName;
    QString title;  // the window title; empty: the application's
    QString text;
    QString informativeText;
    QString action;            // the destructive button's label
    QString actionObjectName;  // its object name, if any
    QMessageBox::Icon icon = QMessageBox::Warning;
    QString cancel = QStringLiteral("取消");  // the label of the default button, which keeps things as they are

    // Opens the box over parent; confirmed runs once, when the action's button is clicked.
    QMessageBox* open(QWidget* parent, std::function<void()> confirmed) const;
};
