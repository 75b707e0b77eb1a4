/*
 * Shows a dialog for picking the members of a group chat and an optional name, then runs an
 * asynchronous create call. Ticking a box updates a set of role ids, and the create button follows
 * that set and the busy flag. Submitting passes copies of the selection and name to a coroutine,
 * which closes the dialog on success or shows the error and allows another try. The coroutine
 * holds the dialog through a QPointer, since the dialog may be gone before the call finishes.
 */
#include "ui/roles/RoleGroupCreator.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "ui/kit/ElidedLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The widget's font scaled by factor, whether it is set in points or pixels.
void scaleFont(QWidget* widget, qreal factor, bool bold = false)
{
    // A font set in pixels reports a point size of -1, so the size in use decides the branch.
    // Scaling by 1.45 turns 13 points into 18.85, while 13 pixels are rounded to 19.
    QFont font = widget->font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * factor));
    // Bold is only ever added here: a font that is already bold stays so when the argument is
    // false.
    font.setBold(bold || font.bold());
    widget->setFont(font);
}

}  // namespace

RoleGroupCreator::RoleGroupCreator(QList<GPTProfile> roles, Create create, QWidget* parent)
    : QDialog(parent), m_roles(std::move(roles)), m_createCall(std::move(create))
{
    setObjectName(QStringLiteral("RoleGroupCreator"));
    setWindowTitle(QStringLiteral("新建角色群聊"));
    setFixedSize(380, 360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("新建角色群聊"), this);
    scaleFont(title, 1.45, true);
    column->addWidget(title);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("RoleGroupName"));
    m_name->setPlaceholderText(QStringLiteral("群名称（选填）"));
    column->addWidget(m_name);

    auto* heading = new QLabel(QStringLiteral("选择群成员"), this);
    // A factor of 1.0 leaves the size alone and just makes the heading bold.
    scaleFont(heading, 1.0, true);
    column->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    for (const GPTProfile& role : m_roles) {
        auto* row = new QWidget(list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("RoleGroupMember"));
        box->setAccessibleName(role.name);
        line->addWidget(box, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        // A long name or summary is cut at the sheet's edge, whole in its tooltip.
        auto* name = new ElidedLabel(role.name, Qt::ElideRight, row);
        name->setObjectName(QStringLiteral("RoleGroupMemberName"));
        auto* summary = new ElidedLabel(role.summary, Qt::ElideRight, row);
        scaleFont(summary, 0.85);
        QPalette muted = summary->palette();
        muted.setColor(QPalette::WindowText, secondary);
        summary->setPalette(muted);
        texts->addWidget(name);
        texts->addWidget(summary);
        line->addLayout(texts, 1);
        // The id is copied so that the handler does not depend on the loop's reference to the
        // role.
        const QUuid id = role.id;
        // toggle() uses m_create, which is created further down, so a box must not be ticked from
        // code while the rows are being built.
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { toggle(id, on); });
        // A click on the texts ticks the box too.
        for (QLabel* label : {name, summary}) {
            label->setBuddy(box);
            label->setCursor(Qt::PointingHandCursor);
        }
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("RoleGroupError"));
    m_errorLabel->setWordWrap(true);
    QPalette red = m_errorLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xD7, 0x1E, 0x1E));
    m_errorLabel->setPalette(red);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("RoleGroupCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_create = new QPushButton(QStringLiteral("创建群聊"), this);
    m_create->setObjectName(QStringLiteral("RoleGroupCreate"));
    m_create->setDefault(true);
    // Nothing is ticked yet, so creation starts disabled; toggle() enables it with the first
    // member. The name plays no part because it is optional.
    m_create->setEnabled(false);
    connect(m_create, &QPushButton::clicked, this, &RoleGroupCreator::submit);
    buttons->addWidget(m_create);
    column->addLayout(buttons);
}

void RoleGroupCreator::toggle(const QUuid& id, bool on)
{
    if (on)
        m_chosen.insert(id);
    else
        m_chosen.remove(id);
    // Boxes can still be ticked while a create call runs; the busy check keeps that from enabling
    // the button again.
    m_create->setEnabled(!m_chosen.isEmpty() && !m_busy);
}

QList<GPTProfile> RoleGroupCreator::chosenMembers() const
{
    // Walking m_roles gives the members in the order shown, not the order ticked, since the set
    // keeps no order: with A, B, C listed and C ticked before A, the result is A, C.
    QList<GPTProfile> members;
    for (const GPTProfile& role : m_roles)
        if (m_chosen.contains(role.id))
            members.append(role);
    return members;
}

void RoleGroupCreator::submit()
{
    // The default button can also be triggered from the keyboard, and this check keeps a second
    // call from starting while one is running.
    if (m_chosen.isEmpty() || m_busy || !m_createCall)
        return;
    m_busy = true;
    m_create->setEnabled(false);
    // The lambda captures nothing because it is a temporary that is gone once this statement ends,
    // while a coroutine's parameters are kept in its own frame. The copied callback, members and
    // name therefore remain valid across the await, and later changes in the dialog do not affect
    // the running call.
    async::launch([](QPointer<RoleGroupCreator> self, Create create, QList<GPTProfile> members, QString name) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
            co_await create(std::move(members), std::move(name));
        } catch (const UserFacingError& error) {
            // This error type carries a message meant for display; other exceptions are turned
            // into text by async::describe().
            failure = error.message();
        } catch (...) {
            failure = async::describe(std::current_exception());
        }
        // With the dialog gone there is nothing left to update, and the outcome is dropped.
        if (!self)
            co_return;
        // Cleared on both outcomes and before the button is updated, so that toggle() and submit()
        // work again after a failure.
        self->m_busy = false;
        if (!failure) {
            self->accept();
            co_return;
        }
        self->m_error = failure;
        self->m_errorLabel->setText(*failure);
        self->m_errorLabel->show();
        // The selection may have changed during the call, so it is checked again: if the last box
        // was unticked meanwhile, the button stays disabled.
        self->m_create->setEnabled(!self->m_chosen.isEmpty());
    }(QPointer<RoleGroupCreator>(this), m_createCall, chosenMembers(), m_name->text()));
}
