/*
 * Opens the same confirmation box once for each way of leaving it and counts how often the
 * callback runs. Each pass first checks the texts, names and buttons that came from the spec, then
 * leaves the box, delivers the pending deletions and looks at the count. A fresh parent and
 * counter in each pass keep one way out from affecting the next.
 */
#include "ui/kit/DestructiveConfirmation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Takes the first button with the role. Null means that no button has it or that the one found is
// not a QPushButton; the test asserts on this before it uses the result.
QPushButton* buttonOf(QMessageBox* box, QMessageBox::ButtonRole role)
{
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == role)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

// Only the action's button confirms; every way out closes and deletes the box.
TEST(DestructiveConfirmation, OnlyTheActionConfirmsAndEveryWayOutDeletesTheBox)
{
    enum class Way { action, cancel, escape, close };
    const struct {
        const char* name;
        Way way;
        int confirmed;
    } rows[] = {
        {"the action's button", Way::action, 1},
        {"取消", Way::cancel, 0},
        {"the escape key", Way::escape, 0},
        {"closing the window", Way::close, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget parent;
        int confirmed = 0;
        const DestructiveConfirmation spec{QStringLiteral("Ask"), QStringLiteral("标题"), QStringLiteral("删除「甲」？"),
                                           QStringLiteral("无法撤销。"), QStringLiteral("删除"), QStringLiteral("Go")};
        // QPointer turns null when the box is destroyed, so the deletion can be seen without
        // touching freed memory.
        QPointer<QMessageBox> box = spec.open(&parent, [&] { ++confirmed; });
        ASSERT_TRUE(box);
        EXPECT_EQ(box->objectName(), QStringLiteral("Ask"));
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->informativeText(), QStringLiteral("无法撤销。"));
        QPushButton* action = buttonOf(box, QMessageBox::DestructiveRole);
        QPushButton* cancel = buttonOf(box, QMessageBox::RejectRole);
        ASSERT_TRUE(action && cancel);
        EXPECT_EQ(action->text(), QStringLiteral("删除"));
        EXPECT_EQ(action->objectName(), QStringLiteral("Go"));
        EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
        // Return keeps things as they are.
        EXPECT_EQ(box->defaultButton(), cancel);
        EXPECT_EQ(box->escapeButton(), cancel);

        switch (row.way) {
        case Way::action: action->click(); break;
        case Way::cancel: cancel->click(); break;
        case Way::escape: {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
            break;
        }
        case Way::close: box->close(); break;
        }
        // No event loop runs here to carry out deferred deletions, so they are delivered by hand,
        // in up to five rounds that stop once the box is gone.
        for (int i = 0; i < 5 && box; ++i)
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(box);
        EXPECT_EQ(confirmed, row.confirmed);
    }
}

}  // namespace
