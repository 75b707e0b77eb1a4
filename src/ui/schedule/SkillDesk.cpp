/*
 * Lists the skills found in the project folder above the prompts saved in the library, and hands a
 * chosen text to the host's callback. Saved prompts are read from the library on every rebuild(),
 * while project skills come from a background scan whose result is cached in m_projectSkills or
 * m_skillError. scan() clears that cache, shows the cleared state and starts the worker; the
 * result is applied later, provided the page still exists and no newer scan has begun. Editing and
 * deleting go through a sheet and an alert that open without blocking, with at most one of each at
 * a time.
 */
#include "ui/schedule/SkillDesk.h"
#include "ui/kit/PlainText.h"

#include "base/Async.h"
#include "projects/ProjectInstructions.h"
#include "schedule/ScheduledLibrary.h"
#include "ui/schedule/LibraryEditor.h"
#include "ui/kit/ClampedText.h"
#include "ui/kit/DestructiveConfirmation.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Icons.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <variant>

namespace {

// The alpha channel is written first, as in "#ffd92d20" for an opaque red, so a translucent
// palette colour stays translucent in the style sheet.
QString css(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

// The icon is rendered for the parent's pixel ratio at this moment and is not drawn again until a
// rebuild makes a new label.
QLabel* symbol(const QString& name, int size, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(icons::pixmap(name, size, colour, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// A title from the user or a folder: one line, cut with "…" at the page's
// edge (in the middle for a file name), whole in its tooltip.
QLabel* headline(const QString& text, QWidget* parent, Qt::TextElideMode mode = Qt::ElideRight)
{
    auto* label = new ElidedLabel(text, mode, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

using ScanOutcome = std::variant<QStringList, QString>;

// Runs on a worker thread and must not touch widgets. Exceptions are turned into text here, so the
// outcome is either the list of names or a message and the waiting coroutine has no error to
// handle.
ScanOutcome scanFolder(const std::optional<QString>& directory)
{
    try {
        return ProjectInstructions::availableSkills(directory);
    } catch (...) {
        return async::describe(std::current_exception());
    }
}

// The parameters are taken by value because the coroutine outlives the call that started it. After
// the wait it continues on the thread that awaited the future, here the one that owns the page, so
// apply may change widgets. The page can be destroyed meanwhile, hence the check of the guarded
// pointer before apply is called.
QCoro::Task<> runScan(QPointer<SkillDesk> desk, std::optional<QString> directory,
                      std::function<void(const ScanOutcome&)> apply)
{
    QFuture<ScanOutcome> future = QtConcurrent::run([directory] { return scanFolder(directory); });
    const ScanOutcome outcome = co_await future;
    if (desk)
        apply(outcome);
}

}  // namespace

// The library must outlive the page, which keeps a reference to it. An empty onUse is accepted:
// the use buttons then do nothing.
SkillDesk::SkillDesk(ScheduledLibrary& library, std::optional<QString> directory, OnUse onUse, SkinPalette ink,
                     QWidget* parent)
    : QWidget(parent), m_library(library), m_directory(std::move(directory)), m_onUse(std::move(onUse)),
      m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("SkillDesk"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("我的技能"), this);
    QFont font = title->font();
    font.setPixelSize(22);
    font.setBold(true);
    title->setFont(font);
    header->addWidget(title);
    header->addStretch();
    auto* create = new QPushButton(icons::icon(QStringLiteral("plus"), 14, m_ink.text), QStringLiteral("新建技能"), this);
    create->setObjectName(QStringLiteral("NewSkill"));
    connect(create, &QPushButton::clicked, this, &SkillDesk::newSkill);
    header->addWidget(create);
    layout->addLayout(header);

    m_problemLine = new QLabel(this);
    m_problemLine->setObjectName(QStringLiteral("SkillDeskProblem"));
    m_problemLine->setWordWrap(true);
    m_problemLine->setStyleSheet(QStringLiteral("color: #d92d20;"));
    layout->addWidget(m_problemLine);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_rows->setAlignment(Qt::AlignTop);
    scroll->setWidget(m_list);
    layout->addWidget(scroll, 1);

    // A library change redraws from the cached project skills without reading the folder again.
    // The first drawing comes from scan(), which calls rebuild() itself and so needs the widgets
    // above.
    connect(&m_library, &ScheduledLibrary::changed, this, &SkillDesk::rebuild);
    scan();
}

// An unchanged folder returns early, which keeps the current list and lets a running scan finish.
void SkillDesk::setDirectory(std::optional<QString> directory)
{
    if (directory == m_directory)
        return;
    m_directory = std::move(directory);
    scan();
}

// The constructor has already scanned, so the first showing merely sets the flag. Later showings
// scan again and pick up skills added to the folder in the meantime.
void SkillDesk::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownBefore)
        scan();
    m_shownBefore = true;
}

// Can be called while an earlier scan is still running. That one is not stopped; its result is
// ignored through the generation number.
void SkillDesk::scan()
{
    // Each scan remembers its own number. If scan 4 is running when the folder changes, m_scan
    // becomes 5; the result of 4 no longer matches and is dropped, and m_scanning stays true until
    // 5 reports.
    const quint64 generation = ++m_scan;
    // Cleared before the worker starts, so rows of the previous folder cannot be clicked while the
    // new one is being read.
    m_projectSkills.clear();
    m_skillError.reset();
    m_scanning = true;
    rebuild();
    QPointer<SkillDesk> self(this);
    async::launch(runScan(self, m_directory, [self, generation](const ScanOutcome& outcome) {
        // A newer scan replaced this one.
        if (!self || self->m_scan != generation)
            return;
        self->m_scanning = false;
        // The variant holds one of the two, and both members were cleared at the start, so names
        // and an error are never set together.
        if (const auto* names = std::get_if<QStringList>(&outcome))
            self->m_projectSkills = *names;
        else
            self->m_skillError = std::get<QString>(outcome);
        self->rebuild();
    }));
}

// Empties the list and fills it again from the cached scan result and the library's archive. It
// starts no scan, which is what allows scan() to call it.
void SkillDesk::rebuild()
{
    const std::optional<QString> problem = m_problem ? m_problem : m_library.problem();
    m_problemLine->setText(text::longWordsBreakable(problem.value_or(QString())));
    m_problemLine->setVisible(problem.has_value());

    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // Spacing added to the list is an item without a widget, so the pointer can be null.
        // Widgets are removed with deleteLater() because the rebuild may have been started by a
        // signal from one of them.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    auto divider = [this] {
        auto* line = new QFrame(m_list);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(css(m_ink.line)));
        m_rows->addWidget(line);
    };
    // Makes the hint and error lines. The text can be selected with the mouse, so an error message
    // can be copied.
    auto secondary = [this](const QString& text, const QString& name, const QColor& colour) {
        auto* label = plaintext::label(text::longWordsBreakable(text), m_list);
        label->setObjectName(name);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setStyleSheet(QStringLiteral("color: %1; padding: 6px 0;").arg(css(colour)));
        m_rows->addWidget(label);
    };

    // Without a folder the whole project section is left out, including any scan error. The
    // heading shows just the last part of the path: "/work/demo" appears as "demo".
    if (m_directory) {
        auto* heading = headline(QStringLiteral("项目技能 · ") + QFileInfo(*m_directory).fileName(), m_list, Qt::ElideMiddle);
        heading->setObjectName(QStringLiteral("ProjectSkillsHeading"));
        heading->setContentsMargins(0, 0, 0, 6);
        m_rows->addWidget(heading);
        if (m_skillError)
            secondary(*m_skillError, QStringLiteral("ProjectSkillsError"), QColor(0xd9, 0x2d, 0x20));
        else if (m_projectSkills.isEmpty())
            secondary(QStringLiteral("在项目的 .agents/skills/名称/SKILL.md 中添加技能。"),
                      QStringLiteral("ProjectSkillsHint"), m_ink.muted);
        // Runs after the error and hint branches without an else because the list is empty in both
        // cases.
        for (const QString& name : m_projectSkills)
            m_rows->addWidget(projectRow(name));
        divider();
        m_rows->addSpacing(12);
    }

    auto* saved = headline(QStringLiteral("常用指令"), m_list);
    saved->setContentsMargins(0, 0, 0, 6);
    m_rows->addWidget(saved);
    const QList<PromptSkill>& skills = m_library.archive().skills;
    if (skills.isEmpty())
        secondary(QStringLiteral("点「新建技能」保存常用指令。"), QStringLiteral("SavedSkillsHint"), m_ink.muted);
    for (const PromptSkill& skill : skills) {
        m_rows->addWidget(skillRow(skill));
        divider();
    }
}

// Builds the row for a skill known by its name alone; it has a use button but no menu, as project
// skills are not edited or deleted from this page.
QWidget* SkillDesk::projectRow(const QString& name)
{
    auto* box = new QWidget(m_list);
    box->setObjectName(QStringLiteral("ProjectSkill-") + name);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(10);
    layout->addWidget(symbol(QStringLiteral("doc.text"), 16, m_ink.muted, box));
    auto* title = new ElidedLabel(name, Qt::ElideMiddle, box);
    title->setObjectName(QStringLiteral("ProjectSkillName"));
    layout->addWidget(title, 1);
    auto* use = new QPushButton(QStringLiteral("使用"), box);
    use->setObjectName(QStringLiteral("UseSkill"));
    use->setAccessibleName(QStringLiteral("使用项目技能 ") + name);
    // Copied when the row is built, so a click reports the folder that belongs to this name rather
    // than whatever m_directory holds later.
    const std::optional<QString> folder = m_directory;
    connect(use, &QPushButton::clicked, this, [this, name, folder] {
        // Calling an empty std::function throws, hence the check. The text is the name behind a
        // dollar sign with a trailing space: a skill named "notes" gives "$notes ".
        if (m_onUse)
            m_onUse(QStringLiteral("$") + name + QStringLiteral(" "), folder);
    });
    layout->addWidget(use);
    return box;
}

// Builds the row of a saved prompt. The menu actions capture the whole skill by value and the use
// button its text, so they do not depend on the archive's list staying unchanged until the click.
QWidget* SkillDesk::skillRow(const PromptSkill& skill)
{
    auto* box = new QWidget(m_list);
    box->setObjectName(QStringLiteral("Skill-") + skill.id.toString(QUuid::WithoutBraces).toUpper());
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(10);
    layout->addWidget(symbol(QStringLiteral("text.quote"), 16, m_ink.muted, box), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* heading = headline(skill.title, box);
    heading->setObjectName(QStringLiteral("SkillTitle"));
    column->addWidget(heading);
    // The row shows a shortened prompt, limited by the 2 passed here; the tooltip and the use
    // button both get the full text.
    auto* prompt = new ClampedText(skill.prompt, 2, box);
    prompt->setObjectName(QStringLiteral("SkillPrompt"));
    QPalette muted = prompt->palette();
    muted.setColor(QPalette::WindowText, m_ink.muted);
    prompt->setPalette(muted);
    prompt->setToolTip(plaintext::toolTip(skill.prompt));
    column->addWidget(prompt);
    layout->addLayout(column, 1);
    auto* use = new QPushButton(QStringLiteral("使用"), box);
    use->setObjectName(QStringLiteral("UseSkill"));
    const QString text = skill.prompt;
    connect(use, &QPushButton::clicked, this, [this, text] {
        // A saved prompt belongs to no folder, so the host receives nullopt, unlike for a project
        // skill.
        if (m_onUse)
            m_onUse(text, std::nullopt);
    });
    layout->addWidget(use, 0, Qt::AlignVCenter);

    auto* manage = new QToolButton(box);
    manage->setObjectName(QStringLiteral("SkillMenu"));
    manage->setIcon(icons::icon(QStringLiteral("ellipsis"), 16, m_ink.text));
    manage->setAutoRaise(true);
    manage->setPopupMode(QToolButton::InstantPopup);
    manage->setAccessibleName(QStringLiteral("管理") + skill.title);
    manage->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // The button is the menu's parent because setMenu() leaves ownership with the caller; without
    // a parent the menu would outlive its row.
    auto* menu = new QMenu(manage);
    connect(menu->addAction(QStringLiteral("编辑")), &QAction::triggered, this, [this, skill] { edit(skill); });
    QAction* remove = menu->addAction(QStringLiteral("删除"));
    connect(remove, &QAction::triggered, this, [this, skill] { confirmDelete(skill); });
    manage->setMenu(menu);
    layout->addWidget(manage, 0, Qt::AlignVCenter);
    return box;
}

// Uses the same path as editing, with a default-constructed skill, and therefore also replaces an
// open editor.
void SkillDesk::newSkill()
{
    edit(PromptSkill());
}

// Passes no job to the sheet, because the sheet would store a job in preference to a skill. The
// sheet deletes itself on closing and the QPointer turns null with it.
void SkillDesk::edit(const PromptSkill& skill)
{
    // The old sheet emits finished while closing, and its handler resets m_editing; setting the
    // new skill first would lose it.
    if (m_editor)
        m_editor->close();
    m_editing = skill;
    m_editor = new LibraryEditor(m_library, std::nullopt, skill, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_editor, &QDialog::finished, this, [this] { m_editing.reset(); });
    m_editor->open();
}

// Returns while the alert is still open. The skill waits in m_deleting until the user confirms or
// dismisses it.
void SkillDesk::confirmDelete(const PromptSkill& skill)
{
    // Has to happen before m_deleting is set, since the earlier alert's finished handler clears
    // that member.
    if (m_alert)
        m_alert->close();
    m_deleting = skill;
    const DestructiveConfirmation alert{QStringLiteral("DeleteSkill"), QString(),
                                        QStringLiteral("删除技能“") + skill.title + QStringLiteral("”？"), QString(), QStringLiteral("删除"),
                                        QStringLiteral("ConfirmDelete"), QMessageBox::NoIcon};
    m_alert = alert.open(this, [this] {
        // The pending skill is copied and cleared before the library is called, so a repeated
        // callback returns early. A failed removal keeps the skill in the library and puts the
        // message in the red line; the rebuild shows either result.
        const std::optional<PromptSkill> target = m_deleting;
        m_deleting.reset();
        if (!target)
            return;
        try {
            m_library.removeSkill(target->id);
            m_problem.reset();
        } catch (...) {
            m_problem = async::describe(std::current_exception());
        }
        rebuild();
    });
    // Also runs when the alert is cancelled, so no skill stays marked for deletion.
    connect(m_alert, &QDialog::finished, this, [this] { m_deleting.reset(); });
}
