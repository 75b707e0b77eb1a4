#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

// The box that asks before a destructive action: "取消" is the default and the
// escape button, the action's button sits in the destructive role; it opens
// window-modal and is deleted when it closes.
struct DestructiveConfirmation {
    QString objectName;
    QString title;  // the window title; empty: the application's
    QString text;
    QString informativeText;
    QString action;            // the destructive button's label
    QString actionObjectName;  // its object name, if any
    QMessageBox::Icon icon = QMessageBox::Warning;

    // Opens the box over parent; confirmed runs once, when the action's button is clicked.
    QMessageBox* open(QWidget* parent, std::function<void()> confirmed) const;
};
