/*
 * Lists a turn's changed files as clickable rows under a header with their count, summed line
 * changes, an optional verification badge and a link to the first file. The constructor builds all
 * of that once from the file list; a heading, apply notes and review controls come later through
 * setters that insert into the finished layouts. Clicks on the rows, link and badge leave through
 * the callbacks given at construction. Each resize asks again where the pane opens and whether the
 * review button and link still fit on the header's first line.
 */
#include "ui/live/TurnChangedFilesCard.h"
#include "ui/kit/PlainText.h"

#include "platform/DesktopAccessibility.h"
#include "ui/kit/ApplyNoteBlock.h"
#include "ui/reply/ReplyTextLayout.h"
#include "ui/studio/StudioReviewButton.h"
#include "ui/studio/StudioReviewPanel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A one-line text that gives up its width when the card is narrow, shortened
// with an ellipsis rather than widening the transcript.
class ElidedText : public QLabel {
public:
    // keep: the width it holds on to before it shortens.
    // Its colour comes from the card's style sheet, by its object name.
    ElidedText(QString text, const QString& name, Qt::TextElideMode mode, int pixelSize, QFont::Weight weight, int keep)
        : m_full(std::move(text)), m_mode(mode), m_keep(keep)
    {
        setObjectName(name);
        // The size hints and the shortening below measure with fontMetrics(), which follows the
        // font set here.
        QFont shown = font();
        shown.setPixelSize(pixelSize);
        shown.setWeight(weight);
        setFont(shown);
        // Keeps a name containing angle brackets from being read as markup.
        setTextFormat(Qt::PlainText);
        setToolTip(plaintext::toolTip(m_full));
        QLabel::setText(m_full);
    }
    QSize sizeHint() const override
    {
        // Measured from the full text, not the shown one, so a shortened label still asks for its
        // whole width and grows back when there is room.
        return {fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override
    {
        // Never more than the full text needs: with a keep of 110, a name 200 wide can shrink to
        // 110, while one 60 wide stays at 60. With a keep of 0 the floor is the width of three
        // ellipses.
        return {std::min(sizeHint().width(), std::max(m_keep, fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3)),
                QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Shortens m_full anew each time; cutting the text already shown would lose characters for
        // good.
        QLabel::setText(fontMetrics().elidedText(m_full, m_mode, width()));
    }

private:
    QString m_full;
    Qt::TextElideMode m_mode;
    int m_keep;
};

}  // namespace

QString TurnChangedFilesCard::countTitle(qsizetype files)
{
    return QStringLiteral("已变更 %1 个文件").arg(files);
}

QString TurnChangedFilesCard::folderOf(const QString& filePath)
{
    // "src/ui/a.cpp" gives "src/ui", "/a.cpp" gives "/", and "a.cpp", where the index is -1, gives
    // an empty string.
    const qsizetype slash = filePath.lastIndexOf(u'/');
    return slash <= 0 ? (slash == 0 ? QStringLiteral("/") : QString()) : filePath.left(slash);
}

static QString countsHtml(qint64 added, qint64 removed, const ReplyAppearance& look)
{
    // Each chained arg fills the lowest placeholder left, so the calls must stay in the order
    // colour, count, colour, count.
    return (QStringLiteral("<span style=\"") + ReplyTextLayout::codeFamilyStyle() +
            QStringLiteral("font-size:11px\"><span style=\"color:%1\">+%2</span>&nbsp;"
                           "<span style=\"color:%3\">\u2212%4</span></span>"))
        .arg(look.pick(0x76D6A1, 0x128346).name()).arg(added)
        .arg(look.pick(0xFFA8AB, 0xBE3A42).name()).arg(removed);
}

TurnChangedFilesCard::TurnChangedFilesCard(QList<TurnChangedFile> files, std::optional<TurnVerificationBadge> verification,
                                           std::function<void()> openVerification, OpenInspectorFile openFile,
                                           const ReplyAppearance& look, QWidget* parent)
    : QFrame(parent), m_files(std::move(files)), m_look(look)
{
    setObjectName(QStringLiteral("TurnChangedFilesCard"));
    // Its lines shorten or wrap to the column; they never widen the transcript.
    setMinimumWidth(1);
    const SkinPalette& ink = look.skin;
    auto* column = new QVBoxLayout(this);
    m_column = column;
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("ChangedFilesHeader"));
    m_headerBlock = header;
    // A plain QWidget paints its style sheet background only with this attribute; the dividers
    // need it too.
    header->setAttribute(Qt::WA_StyledBackground);
    // The header lies one pixel inside the card, so its 8-pixel top corners follow the card's
    // 9-pixel ones.
    header->setStyleSheet(QStringLiteral("#ChangedFilesHeader{background:%1;border-top-left-radius:8px;border-top-right-radius:8px;}").arg(ink.panel.name()));
    auto* stack = new QVBoxLayout(header);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(6);
    auto* h = new QHBoxLayout;
    h->setSpacing(7);
    stack->addLayout(h);
    m_top = h;
    // The review button and the link: beside the count, or on a line of their
    // own when the card is too narrow for one line.
    m_trailing = new QWidget;
    m_header = new QHBoxLayout(m_trailing);
    m_header->setContentsMargins(0, 0, 0, 0);
    m_header->setSpacing(7);
    m_second = new QHBoxLayout;
    m_second->setSpacing(0);
    // This stretch stays the first item, pushing the trailing controls to the right whenever they
    // move to this line. Until then the line holds no widget.
    m_second->addStretch(1);
    stack->addLayout(m_second);
    qint64 added = 0;
    qint64 removed = 0;
    for (const auto& f : m_files) {
        added += f.added;
        removed += f.removed;
    }
    auto* count = new QLabel(QStringLiteral("<span style=\"font-size:12.5px;font-weight:500;color:%1\">%2</span>&nbsp;&nbsp;%3")
                                 .arg(ink.text.name(), countTitle(m_files.size()), countsHtml(added, removed, look)));
    h->addWidget(count);
    // Without a result no badge is made and m_badge stays null, which nameWhereItOpens has to
    // check.
    if (verification && verification->hasResult) {
        m_badge = new QPushButton(verification->summary);
        m_badge->setObjectName(QStringLiteral("StudioVerificationBadge"));
        m_badge->setToolTip(QStringLiteral("在右侧查看运行验证"));
        m_badge->setFixedHeight(22);
        // The tint needs the HexArgb form, as the plain colour name would drop its alpha and fill
        // the badge with the full colour.
        m_badge->setStyleSheet(QStringLiteral("QPushButton{font-size:11px;font-weight:500;color:%1;background:%2;border-radius:11px;padding:0 7px;}")
                                   .arg(verification->color.name(), SkinPalette::withAlpha(verification->color, 0.09).name(QColor::HexArgb)));
        connect(m_badge, &QPushButton::clicked, this, [openVerification] { if (openVerification) openVerification(); });
        h->addWidget(m_badge);
    }
    h->addStretch(1);
    h->addWidget(m_trailing);
    m_link = new QPushButton(QStringLiteral("在右侧查看 ›"));
    m_link->setStyleSheet(QStringLiteral("QPushButton{font-size:11px;color:%1;}").arg(ink.muted.name()));
    // The link opens the first listed file; with no files or no callback the click does nothing.
    connect(m_link, &QPushButton::clicked, this, [this, openFile] {
        if (!m_files.isEmpty() && openFile)
            openFile(m_files.first().item.preview);
    });
    m_header->addWidget(m_link);
    column->addWidget(header);
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(ink.line.name()));
    column->addWidget(divider);
    for (const auto& f : m_files) {
        auto* row = new QPushButton;
        row->setObjectName(QStringLiteral("ChangedFileRow"));
        row->setFixedHeight(31);
        row->setCursor(Qt::PointingHandCursor);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(10, 0, 10, 0);
        r->setSpacing(7);
        const QString folder = folderOf(f.item.filePath);
        auto* mark = new QLabel(QStringLiteral("▤"));
        mark->setObjectName(QStringLiteral("ChangedFileMark"));
        r->addWidget(mark);
        r->addSpacing(3);
        r->addWidget(new ElidedText(f.item.preview.fileName, QStringLiteral("ChangedFileName"), Qt::ElideMiddle, 12,
                                    QFont::Medium, 110));
        if (!folder.isEmpty()) {
            auto* folderLabel = new ElidedText(folder, QStringLiteral("ChangedFileFolder"), Qt::ElideLeft, 11, QFont::Normal, 0);
            folderLabel->setMaximumWidth(260);
            r->addWidget(folderLabel);
        }
        auto* tag = new QLabel(f.isNew ? QStringLiteral("新建") : QStringLiteral("已修改"));
        tag->setObjectName(QStringLiteral("ChangedFileTag"));
        r->addWidget(tag, 0, Qt::AlignVCenter);
        r->addStretch(1);
        r->addWidget(new QLabel(countsHtml(f.added, f.removed, look)));
        auto* chevron = new QLabel(QStringLiteral("›"));
        chevron->setObjectName(QStringLiteral("ChangedFileChevron"));
        r->addWidget(chevron);
        // The labels cover the button, so they let the mouse through for clicks and hover to reach
        // the row. This must run after the last label is added, or that one would swallow clicks.
        for (auto* child : row->findChildren<QLabel*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The handler below captures this copy, so each row opens its own file.
        const OperationCodePreview preview = f.item.preview;
        connect(row, &QPushButton::clicked, this, [openFile, preview] { if (openFile) openFile(preview); });
        column->addWidget(row);
        m_rows.append(row);
    }
    // The rows' parts are styled here, by their names, not each by a sheet of its own (whose style is
    // made again as the widget joins the card); set once they are all in, the sheet reaches each once.
    setStyleSheet(QStringLiteral("#TurnChangedFilesCard{background:%1;border:0.75px solid %2;border-radius:9px;}"
                                 "QPushButton{border:none;text-align:left;background:transparent;}"
                                 "QPushButton#ChangedFileRow:hover{background:%3;}"
                                 "QLabel#ChangedFileMark,QLabel#ChangedFileFolder,QLabel#ChangedFileChevron{color:%4;}"
                                 "QLabel#ChangedFileName{color:%5;}"
                                 "QLabel#ChangedFileTag{font-size:10px;color:%4;background:%3;border-radius:4px;padding:2px 5px;}")
                      .arg(ink.isClassic() ? QStringLiteral("white") : ink.surface.name(), ink.line.name(), ink.selected.name(),
                           ink.muted.name(), ink.text.name()));
}

void TurnChangedFilesCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The window's layout changes with its width, and with it this card's.
    nameWhereItOpens();
    placeTrailing();
}

void TurnChangedFilesCard::setPaneIsTab(std::function<bool()> paneIsTab)
{
    // The callback is kept and asked again on each resize, so whatever it captures must stay valid
    // as long as the card does.
    m_paneIsTab = std::move(paneIsTab);
    nameWhereItOpens();
}

void TurnChangedFilesCard::nameWhereItOpens()
{
    // Until a callback is set, the pane counts as being on the right, matching the texts set in
    // the constructor.
    const bool tab = m_paneIsTab && m_paneIsTab();
    const QString link = tab ? QStringLiteral("在工作台查看 ›") : QStringLiteral("在右侧查看 ›");
    // The link's text doubles as the record of the current state. The badge's tooltip changes only
    // together with it, so an equal text means both are up to date.
    if (m_link->text() == link)
        return;
    m_link->setText(link);
    if (m_badge)
        m_badge->setToolTip(tab ? QStringLiteral("在工作台查看运行验证") : QStringLiteral("在右侧查看运行验证"));
}

bool TurnChangedFilesCard::trailingBelow() const
{
    // Read from the layout itself rather than a flag, so it can't disagree with where the controls
    // really are.
    return m_second->indexOf(m_trailing) >= 0;
}

void TurnChangedFilesCard::placeTrailing()
{
    // What one header line needs: its items at their natural widths.
    int needed = 2 + 20 + m_trailing->sizeHint().width();
    // Starts at one for m_trailing, whose width is already in the sum, next to 2 for the card's
    // side margins and 20 for the header's.
    int items = 1;
    for (int i = 0; i < m_top->count(); ++i) {
        QWidget* widget = m_top->itemAt(i)->widget();
        // The stretch has no widget and is passed over. Leaving out m_trailing avoids counting it
        // twice while it is on this line, so the sum is the same wherever it stands and the choice
        // doesn't flip back and forth.
        if (widget && widget != m_trailing && !widget->isHidden()) {
            needed += widget->sizeHint().width();
            ++items;
        }
    }
    needed += (items - 1) * m_top->spacing();
    // With a count of 150, a badge of 60 and trailing controls of 120, the sum is 22 + 120 + 150 +
    // 60 plus two gaps of 7, or 366: a card 365 wide moves the controls down, one 366 wide keeps
    // them.
    const bool below = width() < needed;
    // Ends the chain of resizes: the geometry update below can resize the card again, but an
    // unchanged choice stops here.
    if (below == trailingBelow())
        return;
    if (below) {
        // Both lines belong to the header widget's layout, so the controls change lines without
        // changing parent. They must leave one line before joining the other.
        m_top->removeWidget(m_trailing);
        m_second->addWidget(m_trailing);
    } else {
        m_second->removeWidget(m_trailing);
        m_top->addWidget(m_trailing);
    }
    // A line more or less: the rows around the card make room for the header's new height, once this
    // round of layout is over.
    QTimer::singleShot(0, this, [self = QPointer<TurnChangedFilesCard>(this)] {
        for (QWidget* widget = self; widget; widget = widget->parentWidget())
            widget->updateGeometry();
    });
}

void TurnChangedFilesCard::setApplyNotes(const QList<std::pair<QString, QString>>& notes)
{
    for (ApplyNoteBlock* block : std::as_const(m_applyNotes)) {
        // Deletion waits for the event loop, so the old block is hidden and taken out of the
        // column now; otherwise it would still take up space beside its replacement.
        block->hide();
        m_column->removeWidget(block);
        block->deleteLater();
    }
    m_applyNotes.clear();
    // After the header's divider, in the order the commands ran.
    int at = m_column->indexOf(m_headerBlock) + 2;
    // Inserting at a rising index keeps the list's order. With a heading and its divider at 0 and
    // 1, the header is at 2 and the first note goes to 4. An empty list just removes the old
    // notes.
    for (const auto& [note, kept] : notes) {
        auto* block = new ApplyNoteBlock(note, kept, m_look.skin.text, m_look.skin.muted);
        block->setContentsMargins(10, 8, 10, 8);
        m_column->insertWidget(at++, block);
        block->show();
        m_applyNotes.append(block);
    }
}

void TurnChangedFilesCard::setHeading(QWidget* heading)
{
    // Only the first heading is taken. A later one is ignored and not adopted, so it remains the
    // caller's to delete.
    if (m_heading || !heading)
        return;
    m_heading = heading;
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(m_look.skin.line.name()));
    // Both go in at index 0, so the divider must be first for the heading to end up above it.
    m_column->insertWidget(0, divider);
    m_column->insertWidget(0, heading);
}

void TurnChangedFilesCard::clearReviewActions()
{
    // Out of the card at once; deleted later, as a click on them may have led here.
    for (QWidget* shown : {static_cast<QWidget*>(m_reviewButton), static_cast<QWidget*>(m_reviewPanel)}) {
        if (!shown)
            continue;
        shown->hide();
        // The two sit in different layouts, the button in the trailing controls and the panel in
        // the card's column, so each is removed through its own parent.
        if (QLayout* layout = shown->parentWidget() ? shown->parentWidget()->layout() : nullptr)
            layout->removeWidget(shown);
        shown->deleteLater();
    }
    m_reviewButton = nullptr;
    m_reviewPanel = nullptr;
    // Without the button the trailing controls are narrower and may fit beside the count again.
    placeTrailing();
}

void TurnChangedFilesCard::setReviewActions(const StudioReviewActions& actions)
{
    // The old controls go first, so repeated calls never leave two buttons or two panels.
    clearReviewActions();
    // The button needs files to review and is left out once a review exists or is running; the
    // panel below is built either way.
    if (!actions.review && !actions.active && !m_files.isEmpty()) {
        m_reviewButton = new StudioReviewButton(actions, m_look.skin);
        // Placed just before the link, so the link stays last.
        m_header->insertWidget(m_header->indexOf(m_link), m_reviewButton, 0, Qt::AlignVCenter);
        // Shown now in a shown card, so its layout counts it at once.
        m_reviewButton->show();
        placeTrailing();
    }
    m_reviewPanel = new StudioReviewPanel(actions, m_look, desktopaccessibility::reduceMotion());
    // Whether there is anything to show is known only after the panel is built. An empty one has
    // not joined any layout yet, so it can be deleted directly, and reviewPanel() then returns
    // null.
    if (m_reviewPanel->shows() == StudioReviewPanel::Shows::nothing) {
        delete m_reviewPanel;
        m_reviewPanel = nullptr;
        return;
    }
    const int after = m_column->indexOf(m_header->parentWidget());
    m_column->insertWidget(after + 1, m_reviewPanel);
    m_reviewPanel->show();
}
