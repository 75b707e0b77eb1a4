/*
 * Holds one model of the changes under inspection and shows it as changed files, project files or
 * test results, with a mode bar above and a status strip below. The owner feeds in state through
 * apply; panes, lenses, the strip and test signals report through callbacks that change the model
 * or the selected path. refreshViews then pushes the model's state back down into the widgets. The
 * review and verification panes are updated only while their mode is current, so a change of mode
 * has to be followed by a refresh.
 */
#include "ui/inspector/InspectorWorkbench.h"
#include "ui/kit/PlainText.h"

#include "store/Workspace.h"
#include "ui/inspector/WorkbenchModeBar.h"
#include "ui/inspector/WorkbenchReviewPane.h"
#include "ui/inspector/WorkbenchStatusStrip.h"
#include "ui/studio/StudioFilesPane.h"
#include "ui/studio/StudioVerificationPane.h"
#include "ui/kit/Icons.h"
#include "ui/kit/AlertWidth.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QWidget* hairline(const SkinPalette& ink, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain QWidget paints its palette's Window colour as a child only with this set; without it
    // the line would not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ink.line);
    line->setPalette(palette);
    return line;
}

// A lens of the dual draft's bar: "A 稿 · name", the adopted one checked.
class LensButton : public QAbstractButton {
public:
    // The button paints its pill from the selected flag given here, not from its checked state, so
    // a click alone does not move the pill. The bar is rebuilt with new buttons after each choice.
    LensButton(const StudioDraftCandidate& candidate, bool selected, bool adopted, const SkinPalette& ink,
               QWidget* parent)
        : QAbstractButton(parent), m_ink(ink), m_selected(selected)
    {
        setObjectName(QStringLiteral("StudioDraftLens") + candidate.slot);
        setAccessibleName(QStringLiteral("StudioDraftLens") + candidate.slot);
        setCheckable(true);
        setChecked(selected);
        setFixedHeight(27);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(6);
        // This stretch and the one at the end keep the title, and the mark if there is one,
        // centred together.
        row->addStretch(1);
        auto* text = plaintext::label(QString(), this);
        QFont font = text->font();
        font.setPixelSize(12);
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        text->setFont(font);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, selected ? ink.text : ink.muted);
        text->setPalette(palette);
        m_title = candidate.slot + QStringLiteral(" 稿 · ") + candidate.displayName;
        text->setText(m_title);
        // The label covers part of the button; letting the mouse through makes a click on the text
        // reach the button itself.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text);
        if (adopted) {
            auto* check = new QLabel(this);
            check->setObjectName(QStringLiteral("AdoptedMark"));
            check->setPixmap(icons::pixmap(QStringLiteral("checkmark.circle.fill"), 12, QColor(0x30, 0xB0, 0xC7),
                                           devicePixelRatioF()));
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(check);
        }
        row->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_selected)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The inset is half the 0.8 pen width, so the outline stays inside the widget: at height
        // 27 the path runs from 0.4 to 26.6 and its stroke covers 0 to 27.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 8, 8);
        painter.fillPath(shape, m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface);
        painter.setPen(QPen(m_ink.line, 0.8));
        painter.drawPath(shape);
    }

private:
    SkinPalette m_ink;
    bool m_selected;
    QString m_title;
};

}  // namespace

InspectorWorkbench::InspectorWorkbench(StudioTestRuns& tests, Workspace* workspace, InspectorFileRules rules,
                                       Actions actions, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_tests(tests), m_workspace(workspace), m_actions(std::move(actions)), m_ink(std::move(ink))
{
    // Copied, not moved, because the review pane takes the parameter further down.
    m_model.rules = rules;
    setObjectName(QStringLiteral("InspectorWorkbench"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, m_ink.surface);
    palette.setColor(QPalette::WindowText, m_ink.text);
    setPalette(palette);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_modeBar = new WorkbenchModeBar(m_ink, this);
    connect(m_modeBar, &WorkbenchModeBar::modeChosen, this, &InspectorWorkbench::setMode);
    m_layout->addWidget(m_modeBar);
    m_layout->addWidget(hairline(m_ink, this));

    auto* content = new QWidget(this);
    m_stack = new QStackedLayout(content);
    WorkbenchReviewPane::Actions review;
    // The key is stored before the owner hears of it, so the refresh shows the new selection even
    // if the owner sends no new inputs.
    review.select = [this](const QString& key) {
        m_selectedPath = key;
        if (m_actions.select)
            m_actions.select(key);
        refreshViews();
    };
    review.setChoice = [this](const InspectorFileItem& item, std::optional<bool> choice) {
        m_model.setChoice(item, choice);
    };
    review.rolledBack = [this](const InspectorFileItem& item, const QString& message) { rolledBack(item, message); };
    // The filter is set before the switch because setMode returns early when the files mode is
    // already on; the filter then still takes effect.
    review.browse = [this] {
        if (m_files)
            m_files->setChangesOnly(false);
        setMode(StudioMode::files);
    };
    review.gitCheck = [this] {
        if (m_files)
            m_files->setChangesOnly(true);
        setMode(StudioMode::files);
    };
    // The document actions come from the owner as a set, but their anchor is replaced by the
    // workbench's own, the same one that canAnchor is tested against in refreshViews.
    review.document = m_actions.document;
    review.document.anchor = m_actions.anchor;
    m_review = new WorkbenchReviewPane(std::move(rules), review, m_ink, content);
    m_stack->addWidget(m_review);
    if (workspace) {
        m_files = new StudioFilesPane(*workspace, m_actions.cited, m_ink, content);
        // Whether the folder is a Git one is read from the pane's index, so the views are drawn
        // again once a scan has filled it.
        connect(m_files, &StudioFilesPane::scanned, this, &InspectorWorkbench::refreshViews);
    }
    m_stack->addWidget(m_files ? static_cast<QWidget*>(m_files) : new QWidget(content));
    // The holder is the fixed page of the stack; the verification pane inside it can be deleted
    // and remade without touching the stack.
    m_verificationHolder = new QWidget(content);
    auto* holder = new QVBoxLayout(m_verificationHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_verificationHolder);
    m_layout->addWidget(content, 1);

    m_strip = new WorkbenchStatusStrip(m_ink, this);
    connect(m_strip, &QAbstractButton::clicked, this, [this] { setMode(StudioMode::verification); });
    m_layout->addWidget(m_strip);

    connect(&tests, &StudioTestRuns::resultsChanged, this, &InspectorWorkbench::refreshViews);
    connect(&tests, &StudioTestRuns::activeChanged, this, &InspectorWorkbench::refreshViews);
    connect(&tests, &StudioTestRuns::lastRollbackChanged, this, &InspectorWorkbench::refreshViews);
}

// Replaces the model's inputs, selected path included, so a selection the owner does not send back
// is lost here. The manual choices and the rolled-back keys are not part of the inputs and stay.
void InspectorWorkbench::apply(Inputs inputs)
{
    m_model.items = std::move(inputs.items);
    m_model.roots = std::move(inputs.roots);
    m_model.run = std::move(inputs.run);
    m_model.projectFolder = std::move(inputs.projectFolder);
    m_model.selectedConversation = inputs.selectedConversation;
    m_model.currentOperation = std::move(inputs.currentOperation);
    m_awaitingApproval = inputs.awaitingApproval;
    m_selectedPath = std::move(inputs.selectedPath);
    // A request with a new id switches the mode and the lens, also the first one seen.
    if (inputs.request && inputs.request->id != m_requestID) {
        m_requestID = inputs.request->id;
        const StudioMode before = m_model.mode;
        m_model.apply(*inputs.request);
        // Scans only on entering the files mode, as setMode does; a request that finds the mode
        // already on starts no scan.
        if (m_model.mode == StudioMode::files && before != StudioMode::files)
            rescan();
    }
    // The folder is asked of the model, so this comes after both the inputs and the request have
    // gone in.
    if (m_files)
        m_files->setFolder(m_model.folder());
    refreshViews();
}

void InspectorWorkbench::setMode(StudioMode mode)
{
    if (mode == m_model.mode)
        return;
    m_model.mode = mode;
    // Every visit of the project files scans the project again.
    if (mode == StudioMode::files)
        rescan();
    refreshViews();
}

// The picked path belongs to the former candidate's files, so it is dropped here and at the owner.
// From the project files the choice leads back to the review; in verification the mode stays. The
// mode is set directly rather than through setMode, so that one refresh covers the lens and the
// mode together.
void InspectorWorkbench::chooseLens(const QString& slot)
{
    m_model.lensSlot = slot;
    m_selectedPath.reset();
    if (m_actions.select)
        m_actions.select(std::nullopt);
    if (m_model.mode == StudioMode::files)
        m_model.mode = StudioMode::review;
    refreshViews();
}

void InspectorWorkbench::rescan()
{
    if (m_files)
        m_files->refresh();
}

// Runs after any change and from several signals, so it derives everything from the model and the
// test runs and can be repeated freely. The history is settled first, because the mode bar's dot
// and the verification pane both read it.
void InspectorWorkbench::refreshViews()
{
    WorkbenchModel& model = m_model;
    const QList<ChatOperation> records = model.records(m_tests);
    // The history is worked out again only when the records differ, which keeps the frequent
    // refreshes cheap.
    if (m_records != records) {
        m_records = records;
        model.history = StudioVerification::history(records);
    }
    const bool staging = model.staging();
    const std::optional<StudioTestScope> scope = model.scope();
    const bool needsRetest = model.needsRetest(m_tests);
    const QList<InspectorFileItem> shown = model.shownItems();
    const bool isGit = m_files && m_files->index().isGit;

    rebuildLensBar();

    WorkbenchModeBar::Inputs bar;
    bar.mode = model.mode;
    bar.files = shown.size();
    bar.isGit = isGit;
    // A needed retest outranks the last result: after a passed run that has gone stale the dot is
    // plain muted, not the colour of the pass. With no history it is the same muted colour at 0.45
    // alpha.
    if (needsRetest) {
        bar.dot = m_ink.muted;
    } else if (model.history.isEmpty()) {
        bar.dot = SkinPalette::withAlpha(m_ink.muted, 0.45);
    } else {
        WorkbenchStatus newest;
        newest.tone = model.history.first().color();
        // The colour is asked of the strip, so that the dot and the strip show the same tone
        // alike; this status carries nothing but the tone.
        bar.dot = m_strip->colorOf(newest);
    }
    m_modeBar->apply(bar);

    switch (model.mode) {
    case StudioMode::review: {
        WorkbenchReviewPane::Inputs review;
        review.files = shown;
        review.selectedPath = m_selectedPath;
        // While staging, the pane gets no roots and canAnchor is false, so a picked line does not
        // become a code reference even though the anchor callback is set.
        review.roots = staging ? QList<QUrl>{} : model.roots;
        review.slot = model.candidateSlot();
        review.canAnchor = !staging && bool(m_actions.anchor);
        review.rolledBack = model.rolledBack;
        // The inner test asks whether a choice exists, not what it is: a choice of false is
        // inserted too, while a file without one gets no entry.
        if (!model.manualChoices.isEmpty())
            for (const InspectorFileItem& item : shown)
                if (const std::optional<bool> choice = model.choice(item))
                    review.choices.insert(InspectorFileRules::key(item), *choice);
        review.hasFolder = model.folder().has_value();
        review.isGit = isGit;
        review.awaitingApproval = m_awaitingApproval;
        m_review->apply(review);
        m_stack->setCurrentWidget(m_review);
        break;
    }
    case StudioMode::files:
        // Without a workspace there is no files pane, and the stack keeps the page it had.
        if (m_files)
            m_stack->setCurrentWidget(m_files);
        break;
    case StudioMode::verification:
        // The pane starts afresh for another candidate.
        if (!m_verification || m_paneSlot != model.candidateSlot()) {
            delete m_verification;
            m_verification = new StudioVerificationPane(m_tests, m_ink, m_verificationHolder);
            m_verificationHolder->layout()->addWidget(m_verification);
            m_paneSlot = model.candidateSlot();
        }
        m_verification->setScope(scope, staging);
        m_verification->setHistory(model.history);
        m_stack->setCurrentWidget(m_verificationHolder);
        break;
    }

    WorkbenchStatus::Inputs status;
    // The scope is tested first because it may be empty; without one nothing counts as running.
    status.running = scope && m_tests.active().contains(*scope);
    status.needsRetest = needsRetest;
    status.latestTest = model.latestTest();
    status.snapshots = model.snapshots();
    status.files = shown.size();
    m_strip->apply(WorkbenchStatus::of(status));
}

// The bar is deleted and built again on each refresh, so no lens keeps state of its own. Without a
// dual draft no bar remains.
void InspectorWorkbench::rebuildLensBar()
{
    const StudioDualDraftResult* draft = m_model.run && m_model.run->dualDraft() ? &*m_model.run->dualDraft() : nullptr;
    delete m_lensBar;
    if (!draft)
        return;
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("StudioLensBar"));
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, m_ink.panel);
    bar->setPalette(palette);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 6);
    row->setSpacing(4);
    const std::optional<QString> shown = m_model.candidateSlot();
    for (const StudioDraftCandidate* candidate : {&draft->candidateA, &draft->candidateB}) {
        // Shown and adopted are independent: with B shown and A adopted, B has the pill and A the
        // check mark.
        auto* lens = new LensButton(*candidate, shown == candidate->slot, draft->adoptedSlot == candidate->slot, m_ink, bar);
        const QString slot = candidate->slot;
        // Choosing a lens refreshes the views, which deletes this bar and the clicked button with
        // it. The queued connection puts that off until the button has finished handling its
        // click. The slot is captured by value because the candidate belongs to a run that may be
        // replaced meanwhile.
        connect(lens, &QAbstractButton::clicked, this, [this, slot] { chooseLens(slot); }, Qt::QueuedConnection);
        row->addWidget(lens, 1);
    }
    // Index 1 lies right below the mode bar and pushes the hairline down, so the line separates
    // both bars from the content.
    m_layout->insertWidget(1, bar);
    m_lensBar = bar;
}

void InspectorWorkbench::rolledBack(const InspectorFileItem& item, const QString& message)
{
    // Remembers the file by its key, which refreshViews passes on to the review pane with the rest
    // of the set.
    m_model.rolledBack.insert(InspectorFileRules::key(item));
    if (const std::optional<StudioTestScope> scope = m_model.scope())
        m_tests.setLastRollback(*scope, Timestamp::now());
    if (m_workspace) {
        m_workspace->setNotice(message);
    } else {
        auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("回退完成"), message, QMessageBox::NoButton, this);
        box->setObjectName(QStringLiteral("RollbackNotice"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Replaces the text given to the constructor: the title becomes the main text and the
        // message moves below it, since macOS shows no window title on a message box.
        box->setText(QStringLiteral("回退完成"));
        box->setInformativeText(message);
        plaintext::labelsOf(box);
        alertwidth::keepTitleWhole(*box);
        box->addButton(QStringLiteral("好"), QMessageBox::AcceptRole);
        m_notice = box;
        // Returns at once, unlike exec, so the rescan and the refresh below do not wait for the
        // user; the box deletes itself when closed.
        box->open();
    }
    // The rollback changed files on disk, so the last scan of the project no longer holds.
    rescan();
    refreshViews();
}
