/*
 * Shows the library's scheduled jobs as rows and turns each user action into a library call. The
 * constructor builds fixed parts once; rebuild() then refills the problem line, the empty state
 * and the rows from the library's archive, both on its changed signal and after a toggle or a
 * delete here. Rows carry copies of their job, so switching, editing and deleting work on the job
 * as it stood when the row was built. Failures from the library are caught, kept in m_problem and
 * shown in the red line until a later toggle or delete succeeds.
 */
#include "ui/schedule/ScheduledDesk.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "schedule/ScheduleTexts.h"
#include "schedule/ScheduledLibrary.h"
#include "store/Workspace.h"
#include "ui/schedule/LibraryEditor.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/DestructiveConfirmation.h"
#include "ui/kit/Icons.h"
#include "ui/kit/ModuleHost.h"
#include "ui/kit/ModuleRegistry.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Keeps the alpha channel in the style sheet colour: an opaque 217, 45, 32 becomes "#ffd92d20",
// with alpha in front as Qt expects.
QString css(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

// The pixel ratio is read from the parent once, when the label is made, while the fixed size stays
// in logical pixels. The parent must not be null.
QLabel* symbol(const QString& name, int size, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(icons::pixmap(name, size, colour, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

}  // namespace

// The library is held by reference and must outlive the page. Its changed signal is connected
// last, and the closing rebuild() needs every widget created before it.
ScheduledDesk::ScheduledDesk(ScheduledLibrary& library, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_library(library), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("ScheduledDesk"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("定时任务"), this);
    QFont font = title->font();
    font.setPixelSize(22);
    font.setBold(true);
    title->setFont(font);
    header->addWidget(title);
    header->addStretch();
    auto* create = new QPushButton(icons::icon(QStringLiteral("plus"), 14, m_ink.text), QStringLiteral("新建任务"), this);
    create->setObjectName(QStringLiteral("NewScheduledJob"));
    connect(create, &QPushButton::clicked, this, &ScheduledDesk::newJob);
    header->addWidget(create);
    layout->addLayout(header);

    auto* note = new QLabel(
        QStringLiteral("Tamsel 打开时按本机时间运行。忙碌时会延后，休眠或退出期间错过的任务会在恢复后补跑一次。"), this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(css(m_ink.muted)));
    layout->addWidget(note);

    m_problemLine = new QLabel(this);
    m_problemLine->setObjectName(QStringLiteral("ScheduledDeskProblem"));
    m_problemLine->setWordWrap(true);
    m_problemLine->setStyleSheet(QStringLiteral("color: #d92d20;"));
    layout->addWidget(m_problemLine);

    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("ScheduledDeskEmpty"));
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 48, 0, 0);
    empty->setSpacing(10);
    auto* badge = symbol(QStringLiteral("calendar.badge.clock"), 40, m_ink.muted, m_empty);
    empty->addWidget(badge, 0, Qt::AlignHCenter);
    auto* emptyTitle = new QLabel(QStringLiteral("暂无定时任务"), m_empty);
    QFont emptyFont = emptyTitle->font();
    emptyFont.setPixelSize(17);
    emptyFont.setBold(true);
    emptyTitle->setFont(emptyFont);
    empty->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    layout->addWidget(m_empty);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScheduledDeskList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // A bar that is always present keeps the row width the same whether or not the jobs overflow
    // the view.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Created without a parent because setWidget() below hands ownership to the scroll area.
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_rows->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(m_list);
    layout->addWidget(m_scroll, 1);
    // Takes up the free height while the scroll area is hidden, so the empty state stays at the
    // top; a visible scroll area claims that height through its stretch of 1.
    layout->addStretch();

    connect(&m_library, &ScheduledLibrary::changed, this, &ScheduledDesk::rebuild);
    rebuild();
}

// The has() check makes repeated calls harmless. The factory captures nothing and takes library
// and palette from the host it is given, so each page is bound to that host's workspace.
void ScheduledDesk::registerModule(ModuleRegistry& modules)
{
    if (!modules.has(Area::schedules))
        modules.add(Area::schedules, [](ModuleHost& host, QWidget* parent) {
            return new ScheduledDesk(host.workspace().library(), host.ink(), parent);
        });
}

// The page's own message hides the library's for as long as it is set; setJobEnabled() and the
// delete callback clear it after a success.
std::optional<QString> ScheduledDesk::shownProblem() const
{
    return m_problem ? m_problem : m_library.problem();
}

// Discards all rows and builds them again instead of comparing old and new, so the widgets hold no
// state worth keeping between calls.
void ScheduledDesk::rebuild()
{
    const std::optional<QString> problem = shownProblem();
    m_problemLine->setText(problem.value_or(QString()));
    m_problemLine->setVisible(problem.has_value());

    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so both are released. The widget goes
        // through deleteLater() because a rebuild can start inside a signal of the very checkbox
        // being removed.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QList<ScheduledJob>& jobs = m_library.archive().jobs;
    m_empty->setVisible(jobs.isEmpty());
    m_scroll->setVisible(!jobs.isEmpty());
    for (const ScheduledJob& job : jobs) {
        m_rows->addWidget(row(job));
        auto* divider = new QFrame(m_list);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(m_ink.line)));
        m_rows->addWidget(divider);
    }
}

// Builds one row whose handlers capture the job by value, since the reference passed in is not
// guaranteed to live until a click. The object name ends in the job's UUID in upper case without
// braces, which tells rows with equal titles apart.
QWidget* ScheduledDesk::row(const ScheduledJob& job)
{
    auto* box = new QWidget(m_list);
    box->setObjectName(QStringLiteral("ScheduledJob-") + job.id.toString(QUuid::WithoutBraces).toUpper());
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 13, 0, 13);
    layout->setSpacing(12);
    layout->addWidget(symbol(QStringLiteral("clock"), 18, m_ink.muted, box), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    auto* title = new ElidedLabel(job.title, Qt::ElideRight, box);
    title->setObjectName(QStringLiteral("JobTitle"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    column->addWidget(title);
    auto* schedule = new QLabel(scheduletexts::scheduleLine(job, m_library.zone()), box);
    schedule->setObjectName(QStringLiteral("JobSchedule"));
    schedule->setStyleSheet(QStringLiteral("color: %1;").arg(css(m_ink.muted)));
    column->addWidget(schedule);
    auto* access = new QLabel(scheduletexts::accessLine(job), box);
    access->setObjectName(QStringLiteral("JobAccess"));
    QFont caption = access->font();
    // pixelSize() is -1 when the font is sized in points, and then 11 is used. Otherwise the
    // caption is 2 pixels smaller but at least 10: 13 gives 11, and 11 gives 10 rather than 9.
    caption.setPixelSize(std::max(10, caption.pixelSize() > 0 ? caption.pixelSize() - 2 : 11));
    access->setFont(caption);
    access->setStyleSheet(QStringLiteral("color: %1;").arg(css(m_ink.muted)));
    column->addWidget(access);
    auto* prompt = new ElidedLabel(job.prompt, Qt::ElideRight, box);
    prompt->setObjectName(QStringLiteral("JobPrompt"));
    prompt->setStyleSheet(QStringLiteral("color: %1;").arg(css(m_ink.muted)));
    column->addWidget(prompt);
    layout->addLayout(column, 1);
    layout->addSpacing(6);

    auto* toggle = new QCheckBox(box);
    toggle->setObjectName(QStringLiteral("JobEnabled"));
    toggle->setAccessibleName(QStringLiteral("启用"));
    // Set before the signal is connected; otherwise building a row for an enabled job would store
    // it and rebuild the list from within rebuild().
    toggle->setChecked(job.enabled);
    connect(toggle, &QCheckBox::toggled, this, [this, job](bool on) { setJobEnabled(job, on); });
    layout->addWidget(toggle, 0, Qt::AlignVCenter);

    auto* manage = new QToolButton(box);
    manage->setObjectName(QStringLiteral("JobMenu"));
    manage->setIcon(icons::icon(QStringLiteral("ellipsis"), 16, m_ink.text));
    manage->setAutoRaise(true);
    manage->setPopupMode(QToolButton::InstantPopup);
    manage->setAccessibleName(QStringLiteral("管理") + job.title);
    manage->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // setMenu() does not take ownership, so the button is the menu's parent and both go when the
    // row is discarded.
    auto* menu = new QMenu(manage);
    connect(menu->addAction(QStringLiteral("编辑")), &QAction::triggered, this, [this, job] { edit(job); });
    connect(menu->addAction(QStringLiteral("删除")), &QAction::triggered, this, [this, job] { confirmDelete(job); });
    manage->setMenu(menu);
    layout->addWidget(manage, 0, Qt::AlignVCenter);
    return box;
}

// Goes through edit() with a default-constructed job, so an editor that is already open is closed
// here too.
void ScheduledDesk::newJob()
{
    edit(ScheduledJob());
}

// Keeps at most one editor open. The new one deletes itself on closing, and the QPointer then
// becomes null, so editor() never returns a dangling pointer.
void ScheduledDesk::edit(const ScheduledJob& job)
{
    // Must come before m_editing is set: closing the old sheet emits finished, whose handler would
    // otherwise clear the new value.
    if (m_editor)
        m_editor->close();
    m_editing = job;
    m_editor = new LibraryEditor(m_library, job, std::nullopt, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_editor, &QDialog::finished, this, [this] { m_editing.reset(); });
    m_editor->open();
}

// Stores a copy that differs from the row's job in the enabled flag alone, stamped with the
// current clock time. Any exception becomes the page's message, and the rebuild follows in both
// cases because m_problem may have changed even when the save succeeded.
void ScheduledDesk::setJobEnabled(const ScheduledJob& job, bool enabled)
{
    ScheduledJob copy = job;
    copy.enabled = enabled;
    try {
        m_library.save(copy, Timestamp::fromDateTime(Clock::current().now()));
        m_problem.reset();
    } catch (...) {
        m_problem = async::describe(std::current_exception());
    }
    // The switch shows the stored state again after a failure.
    rebuild();
}

// Opens the alert and returns at once; the removal happens in the callback given to open().
void ScheduledDesk::confirmDelete(const ScheduledJob& job)
{
    // Closing an earlier alert runs its finished handler, which clears m_deleting, so the new job
    // is remembered after that.
    if (m_alert)
        m_alert->close();
    m_deleting = job;
    const DestructiveConfirmation alert{QStringLiteral("DeleteScheduledJob"), QString(),
                                        QStringLiteral("删除定时任务“") + job.title + QStringLiteral("”？"), QString(), QStringLiteral("删除"),
                                        QStringLiteral("ConfirmDelete"), QMessageBox::NoIcon};
    m_alert = alert.open(this, [this] {
        // Takes the target out before the removal, so one confirmation removes at most one job and
        // a second call finds nothing to do.
        const std::optional<ScheduledJob> target = m_deleting;
        m_deleting.reset();
        if (!target)
            return;
        try {
            m_library.removeJob(target->id);
            m_problem.reset();
        } catch (...) {
            m_problem = async::describe(std::current_exception());
        }
        rebuild();
    });
    // Covers an alert dismissed without confirming: the pending job is dropped then as well.
    connect(m_alert, &QDialog::finished, this, [this] { m_deleting.reset(); });
}
