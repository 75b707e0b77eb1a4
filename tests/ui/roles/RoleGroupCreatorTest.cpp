/*
 * Drives the sheet that creates a group chat from ticked roles, through its real widgets and a
 * recording callback. A click on the create button hands the ticked members and the typed name to
 * the callback, a coroutine that may throw. The event loop has to run after each click before the
 * outcome is read: a throw leaves the sheet open with its message, a normal return accepts it.
 */
#include "../UiTestSupport.h"

#include "base/Errors.h"
#include "ui/roles/RoleGroupCreator.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

GPTProfile role(const QString& name)
{
    return GPTProfile{QUuid::createUuid(), name, name + QStringLiteral("的简介"), QStringLiteral("设定"), std::nullopt};
}

// Finds a role's box by accessible name and gives null when no box carries it, so callers must
// pass a role the sheet was built with.
QCheckBox* box(RoleGroupCreator& sheet, const QString& name)
{
    for (QCheckBox* candidate : sheet.findChildren<QCheckBox*>())
        if (candidate->accessibleName() == name)
            return candidate;
    return nullptr;
}

TEST(RoleGroupCreator, MembersFollowTheListOrderAndFailuresStayOpen)
{
    const QList<GPTProfile> roles{role(QStringLiteral("甲")), role(QStringLiteral("乙")), role(QStringLiteral("丙"))};
    QList<QList<GPTProfile>> calls;
    QStringList names;
    // The callback reads this by reference, which lets one sheet fail on the first click and
    // succeed on the second.
    bool fail = true;
    RoleGroupCreator sheet(roles, [&](QList<GPTProfile> members, QString name) -> QCoro::Task<> {
        calls.append(members);
        names.append(name);
        if (fail)
            throw WorkspaceError(QStringLiteral("未能保存群聊。"));
        co_return;
    });
    sheet.show();
    uitest::settle();
    EXPECT_FALSE(sheet.createButton()->isEnabled());
    box(sheet, QStringLiteral("丙"))->setChecked(true);
    EXPECT_TRUE(sheet.createButton()->isEnabled());
    box(sheet, QStringLiteral("丙"))->setChecked(false);
    EXPECT_FALSE(sheet.createButton()->isEnabled());
    // 丙 is ticked before 甲 although it stands later in the list, so the order the callback
    // receives tells list order from click order.
    box(sheet, QStringLiteral("丙"))->setChecked(true);
    box(sheet, QStringLiteral("甲"))->setChecked(true);
    sheet.findChild<QLineEdit*>(QStringLiteral("RoleGroupName"))->setText(QStringLiteral("  "));

    sheet.createButton()->click();
    uitest::settle();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.at(0).at(0).name, QStringLiteral("甲"));
    EXPECT_EQ(calls.at(0).at(1).name, QStringLiteral("丙"));
    EXPECT_EQ(names.at(0), QStringLiteral("  ")) << "the name goes as typed";
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.error(), QStringLiteral("未能保存群聊。"));
    EXPECT_TRUE(sheet.findChild<QLabel*>(QStringLiteral("RoleGroupError"))->isVisible());
    EXPECT_TRUE(box(sheet, QStringLiteral("甲"))->isChecked()) << "the choices stay";

    fail = false;
    sheet.createButton()->click();
    uitest::settle();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST(RoleGroupCreator, CancelCreatesNothing)
{
    int calls = 0;
    // A click on cancel must hide the sheet without running this callback, even once.
    RoleGroupCreator sheet({role(QStringLiteral("甲"))}, [&](QList<GPTProfile>, QString) -> QCoro::Task<> {
        ++calls;
        co_return;
    });
    sheet.show();
    uitest::settle();
    sheet.findChild<QPushButton*>(QStringLiteral("RoleGroupCancel"))->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(calls, 0);
}

}  // namespace
