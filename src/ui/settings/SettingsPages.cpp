/*
 * Builds the general, access and archive pages from the current workspace and interface values. A
 * click writes straight to the model, and no page keeps a copy of the chosen value. The model's
 * change signal then queues rebuild(), which clears the page's layout and creates its widgets
 * anew. The workspace and the interface settings are used by reference, so they must outlive the
 * pages.
 */
#include "ui/settings/SettingsPages.h"

#include "ui/desktop/SystemPermissionsView.h"

#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "ui/kit/SettingsSymbols.h"
#include "ui/kit/InterfaceSettings.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace settingspages {

QString accessTitle(Access access)
{
    // The names the composer, the chat header and the model's prompt use.
    return accessRawValue(access);
}

// The text under a mode's title, used both below the picker on the general page and in the rows of
// the access page. A value outside the enum gives an empty text.
QString accessExplanation(Access access)
{
    switch (access) {
    case Access::ask:
        return QStringLiteral("读取、写入或操作电脑前先询问。同一轮对同一文件的同类操作和已批准网页的读取可复用授权。");
    case Access::scoped:
        return QStringLiteral("项目内可直接读写普通文件、运行构建和测试、读取本对话终端，并查看本轮指定的网页及搜索结果。敏感文件、越界访问和部署仍需确认。");
    case Access::full:
        return QStringLiteral("内置工具可在当前 Linux 桌面用户已获授权的范围内直接执行。系统要求的隐私授权仍由你确认。");
    }
    return {};
}

}  // namespace settingspages

namespace {

// The picker on the general page maps its row index to a mode through this list and back, so the
// items must be added in the same order.
const QList<Access> accessModes = {Access::ask, Access::scoped, Access::full};

// A flat row button as tall as the wrapped texts laid out in it.
class TextRowButton : public QPushButton {
public:
    TextRowButton()
    {
        // Minimum lets a layout make the row taller than its hint but not shorter, so wrapped text
        // is not cut off.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Without a layout there is nothing to measure, and the button behaves like a plain one.
    bool hasHeightForWidth() const override { return layout() != nullptr; }
    // The taller of the fixed minimum and the text wins: with a minimum of 52, a text needing 40
    // gives 52 and one needing 70 gives 70.
    int heightForWidth(int width) const override
    {
        return std::max(minimumHeight(), layout() ? layout()->totalHeightForWidth(width) : 0);
    }
    // QPushButton's own hint counts just its text and icon, not a layout placed inside it. The
    // width therefore comes from the layout, and the height is what the texts need at that width.
    QSize sizeHint() const override
    {
        if (!layout())
            return QPushButton::sizeHint();
        const QSize hint = layout()->totalSizeHint();
        return {hint.width(), std::max(minimumHeight(), heightForWidth(hint.width()))};
    }
    QSize minimumSizeHint() const override
    {
        // expandedTo() with a width of 0 raises only the height and leaves the layout's minimum
        // width alone.
        return layout() ? layout()->totalMinimumSize().expandedTo(QSize(0, minimumHeight())) : QPushButton::minimumSizeHint();
    }
};

// Empties a layout but keeps the layout itself with its margins and spacing, so rebuild() can fill
// it again. Widgets inside a removed widget go with it; only nested layouts need the recursion.
void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        // deleteLater() keeps the widget alive until control is back in the event loop, so a
        // handler still running in it can finish.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        // A nested layout is its own item: its contents are cleared first, then the delete below
        // removes the layout.
        if (QLayout* child = item->layout())
            clear(child);
        delete item;
    }
}

// Makes a label without a parent; the layout it is added to adopts it.
QLabel* label(const QString& text, const QString& style)
{
    auto* out = new QLabel(text);
    // Conversation titles pass through here, and plain text shows markup in them literally instead
    // of rendering it.
    out->setTextFormat(Qt::PlainText);
    out->setStyleSheet(style);
    return out;
}

QFrame* card(const SkinPalette& ink)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("SettingsCard"));
    // The object name limits border and background to the card. A rule without a selector would
    // also reach the labels inside it.
    frame->setStyleSheet(QStringLiteral("#SettingsCard{background:%1;border:1px solid %2;border-radius:10px;}")
                             .arg(ink.isClassic() ? QStringLiteral("white") : ink.surface.name(), ink.line.name()));
    return frame;
}

// A two-segment control whose segments store their value at once.
QWidget* segmented(const QStringList& titles, int chosen, const SkinPalette& ink, std::function<void(int)> pick)
{
    auto* box = new QFrame;
    // With margins of 2 on both sides and a spacing of 1, two segments share 184 - 4 - 1 = 179 px.
    box->setFixedWidth(184);
    box->setObjectName(QStringLiteral("Segments"));
    box->setStyleSheet(QStringLiteral("#Segments{background:%1;border-radius:7px;}").arg(ink.selected.name()));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(2, 2, 2, 2);
    line->setSpacing(1);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new QToolButton;
        segment->setText(titles[i]);
        segment->setCheckable(true);
        segment->setChecked(i == chosen);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segment->setCursor(Qt::PointingHandCursor);
        segment->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:5px;padding:3px;font-size:12px;color:%1;}"
                                              "QToolButton:checked{background:%2;}")
                                   .arg(ink.text.name(), ink.surface.name()));
        // Each segment keeps its own copy of pick and of its index, and the connection ends when
        // the segment is deleted.
        QObject::connect(segment, &QToolButton::clicked, segment, [pick, i] { pick(i); });
        line->addWidget(segment);
    }
    return box;
}

}  // namespace

// Sets up the empty column, connects both models and then builds once, since no signal announces
// the initial values.
SettingsGeneralPage::SettingsGeneralPage(Workspace& workspace, InterfaceSettings& interface, SkinPalette ink,
                                         std::function<void()> showAccess, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_interface(interface), m_ink(std::move(ink)), m_showAccess(std::move(showAccess))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 4, 24, 24);
    m_column->setSpacing(17);
    // The signal can come from a click on a widget of this very page. The zero timer lets that
    // handler return before the widgets are replaced, and because it is bound to the page, a
    // pending call is dropped if the page is deleted.
    connect(&m_interface, &InterfaceSettings::changed, this, [this] { QTimer::singleShot(0, this, &SettingsGeneralPage::rebuild); });
    connect(&m_workspace, &Workspace::accessChanged, this, [this] { QTimer::singleShot(0, this, &SettingsGeneralPage::rebuild); });
    rebuild();
}

// Builds the three blocks (layout, access, input) from scratch. It reads every shown value from
// the models, so running it twice in a row, after two signals, gives the same page.
void SettingsGeneralPage::rebuild()
{
    clear(m_column);
    const QString headlineStyle = QStringLiteral("font-size:14px;font-weight:600;color:%1;").arg(m_ink.text.name());
    const QString captionStyle = QStringLiteral("font-size:11px;color:%1;").arg(m_ink.muted.name());

    // Layout block.
    auto* layoutBlock = new QVBoxLayout;
    layoutBlock->setSpacing(8);
    layoutBlock->addWidget(label(QStringLiteral("界面布局"), headlineStyle));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(9);
    struct Card {
        InterfaceLayout layout;
        QString title;
        QString symbol;
        QString description;
    };
    const QList<Card> layouts = {
        {InterfaceLayout::daily, QStringLiteral("日常协作"), QStringLiteral("briefcase"),
         QStringLiteral("单侧栏显示对话和项目，通过工作区菜单进入角色、技能与代码审查。")},
        {InterfaceLayout::softwareEngineering, QStringLiteral("软件工程"), QStringLiteral("hammer"),
         QStringLiteral("双轨侧栏常驻工作区入口，方便在项目、代码审查与对话之间切换。")}};
    for (const Card& entry : layouts) {
        // Checked state, colours and symbol all follow from this comparison, so the cards agree
        // with the stored layout after each rebuild.
        const bool chosen = m_interface.interfaceLayout() == entry.layout;
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("LayoutCard"));
        button->setCheckable(true);
        button->setChecked(chosen);
        button->setMinimumHeight(84);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(entry.title);
        button->setStyleSheet(QStringLiteral("#LayoutCard{background:%1;border:1px solid %2;border-radius:10px;text-align:left;}")
                                  .arg(chosen ? m_ink.selected.name() : (m_ink.isClassic() ? QStringLiteral("white") : m_ink.surface.name()),
                                       chosen ? m_ink.accent.name() : m_ink.line.name()));
        auto* inner = new QVBoxLayout(button);
        inner->setContentsMargins(12, 10, 12, 10);
        inner->setSpacing(7);
        auto* top = new QHBoxLayout;
        auto* symbol = new QLabel;
        symbol->setPixmap(settingssymbols::pixmap(entry.symbol, 15, m_ink.text));
        top->addWidget(symbol);
        top->addWidget(label(entry.title, headlineStyle));
        top->addStretch();
        auto* check = new QLabel;
        check->setPixmap(settingssymbols::pixmap(chosen ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 16,
                                                 chosen ? m_ink.accent : m_ink.muted));
        top->addWidget(check);
        inner->addLayout(top);
        auto* description = label(entry.description, captionStyle);
        description->setWordWrap(true);
        inner->addWidget(description);
        inner->addStretch();
        // Presses on the texts and symbols go straight to the button. The loop must come after
        // addLayout(), since labels become children of the button only when their layout is
        // attached to it.
        for (QLabel* child : button->findChildren<QLabel*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The value is copied because the list of cards is gone when the click arrives.
        const InterfaceLayout layout = entry.layout;
        connect(button, &QPushButton::clicked, this, [this, layout] { m_interface.setInterfaceLayout(layout); });
        // Equal stretch factors give both cards the same share of the width.
        cards->addWidget(button, 1);
    }
    layoutBlock->addLayout(cards);
    m_column->addLayout(layoutBlock);

    // Access section.
    auto* accessBlock = new QVBoxLayout;
    accessBlock->setSpacing(8);
    accessBlock->addWidget(label(QStringLiteral("执行权限"), headlineStyle));
    auto* accessCard = card(m_ink);
    auto* accessColumn = new QVBoxLayout(accessCard);
    accessColumn->setContentsMargins(12, 10, 12, 10);
    accessColumn->setSpacing(8);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(label(QStringLiteral("本机操作控制"), QStringLiteral("font-size:13px;color:%1;").arg(m_ink.text.name())));
    pickerRow->addStretch();
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("AccessPicker"));
    for (Access mode : accessModes)
        picker->addItem(settingspages::accessTitle(mode));
    // A mode missing from accessModes would give -1, which leaves the picker without a selection.
    picker->setCurrentIndex(int(accessModes.indexOf(m_workspace.access())));
    // activated fires only for a choice made by the user, so setting the index from code never
    // writes to the workspace.
    connect(picker, &QComboBox::activated, this, [this](int index) { m_workspace.setAccess(accessModes.at(index)); });
    pickerRow->addWidget(picker);
    accessColumn->addLayout(pickerRow);
    // The text is for the mode in force now; a new choice reaches it through accessChanged and the
    // rebuild.
    auto* explanation = label(settingspages::accessExplanation(m_workspace.access()), captionStyle);
    explanation->setWordWrap(true);
    accessColumn->addWidget(explanation);
    auto* link = new QPushButton(QStringLiteral("查看系统权限详情 ›"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton{border:none;color:%1;text-align:left;font-size:12px;padding:0;}").arg(m_ink.accent.name()));
    // The callback is optional; without one the link does nothing.
    connect(link, &QPushButton::clicked, this, [this] {
        if (m_showAccess)
            m_showAccess();
    });
    accessColumn->addWidget(link, 0, Qt::AlignLeft);
    accessBlock->addWidget(accessCard);
    m_column->addLayout(accessBlock);

    // Composer section.
    auto* inputBlock = new QVBoxLayout;
    inputBlock->setSpacing(8);
    inputBlock->addWidget(label(QStringLiteral("输入框"), headlineStyle));
    auto* inputCard = card(m_ink);
    auto* inputColumn = new QVBoxLayout(inputCard);
    inputColumn->setContentsMargins(12, 8, 12, 8);
    inputColumn->setSpacing(8);
    const QString rowStyle = QStringLiteral("font-size:13px;color:%1;").arg(m_ink.text.name());
    auto* delivery = new QHBoxLayout;
    delivery->addWidget(label(QStringLiteral("运行中追问策略"), rowStyle));
    delivery->addStretch();
    // Segment 0 stands for queue and segment 1 for steer, and the callback uses the same mapping
    // as the chosen index, so the two must change together.
    delivery->addWidget(segmented({QStringLiteral("排队发送"), QStringLiteral("立即插话")},
                                  m_interface.followUpDelivery() == FollowUpDelivery::queue ? 0 : 1, m_ink, [this](int i) {
                                      m_interface.setFollowUpDelivery(i == 0 ? FollowUpDelivery::queue : FollowUpDelivery::steer);
                                  }));
    inputColumn->addLayout(delivery);
    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background:%1;").arg(m_ink.line.name()));
    inputColumn->addWidget(rule);
    auto* shortcut = new QHBoxLayout;
    shortcut->addWidget(label(QStringLiteral("发送消息快捷键"), rowStyle));
    shortcut->addStretch();
    // Same scheme as above: 0 is returnKey and 1 is cmdEnter, which is labelled "Ctrl + Enter".
    shortcut->addWidget(segmented({QStringLiteral("Enter"), QStringLiteral("Ctrl + Enter")},
                                  m_interface.sendShortcut() == SendShortcut::returnKey ? 0 : 1, m_ink, [this](int i) {
                                      m_interface.setSendShortcut(i == 0 ? SendShortcut::returnKey : SendShortcut::cmdEnter);
                                  }));
    inputColumn->addLayout(shortcut);
    inputBlock->addWidget(inputCard);
    m_column->addLayout(inputBlock);
    // The stretch takes the spare height, so the blocks stay together at the top.
    m_column->addStretch();
}

// Splits the page in two: the mode rows in m_modes, which are rebuilt, and the divider and
// permissions view below, which are made once.
SettingsAccessPage::SettingsAccessPage(Workspace& workspace, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_ink(std::move(ink))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 4, 24, 24);
    m_column->setSpacing(15);
    // The rows have their own container so that rebuild() can clear it without destroying the
    // permissions view.
    m_modes = new QWidget;
    // A layout constructed with a widget installs itself there and belongs to it, so it is reached
    // through layout() from now on.
    new QVBoxLayout(m_modes);
    m_modes->layout()->setContentsMargins(0, 0, 0, 0);
    m_modes->layout()->setSpacing(15);
    m_column->addWidget(m_modes);
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(m_ink.line.name()));
    m_column->addWidget(divider);
    m_column->addWidget(new SystemPermissionsView(m_ink));
    m_column->addStretch();
    // Delayed as on the general page: a click on a row changes the access, and that row is then
    // replaced.
    connect(&m_workspace, &Workspace::accessChanged, this, [this] { QTimer::singleShot(0, this, &SettingsAccessPage::rebuild); });
    rebuild();
}

// Makes one row for each mode, with the mark on the one the workspace reports. The rows are not
// checkable; the symbol alone shows the choice.
void SettingsAccessPage::rebuild()
{
    clear(m_modes->layout());
    for (Access mode : accessModes) {
        const bool chosen = m_workspace.access() == mode;
        // The explanation wraps to several lines, which a plain push button would not count in its
        // height.
        auto* row = new TextRowButton;
        row->setObjectName(QStringLiteral("AccessRow"));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setAccessibleName(settingspages::accessTitle(mode));
        row->setStyleSheet(QStringLiteral("#AccessRow{border:none;text-align:left;}"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* symbol = new QLabel;
        symbol->setPixmap(settingssymbols::pixmap(chosen ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 18,
                                                  chosen ? m_ink.accent : m_ink.muted));
        // Top alignment keeps the mark beside the title when the explanation runs over several
        // lines.
        line->addWidget(symbol, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(label(settingspages::accessTitle(mode), QStringLiteral("font-size:14px;font-weight:600;color:%1;").arg(m_ink.text.name())));
        auto* explanation = label(settingspages::accessExplanation(mode), QStringLiteral("font-size:12px;color:%1;").arg(m_ink.muted.name()));
        explanation->setWordWrap(true);
        texts->addWidget(explanation);
        // The texts take all the width the symbol leaves, and that width decides where the
        // explanation wraps.
        line->addLayout(texts, 1);
        // As on the layout cards, the labels let the mouse through, so the whole row is clickable.
        for (QLabel* child : row->findChildren<QLabel*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // TextRowButton includes this minimum in its size hints, so a row with short texts is
        // still 52 px tall.
        row->setMinimumHeight(52);
        connect(row, &QPushButton::clicked, this, [this, mode] { m_workspace.setAccess(mode); });
        m_modes->layout()->addWidget(row);
    }
}

// Installs the column that rebuild() relies on, then follows the workspace's history. openArchive
// may be empty.
SettingsArchivePage::SettingsArchivePage(Workspace& workspace, SkinPalette ink, std::function<void(const QUuid&)> openArchive,
                                         QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_ink(std::move(ink)), m_openArchive(std::move(openArchive))
{
    new QVBoxLayout(this);
    layout()->setContentsMargins(24, 4, 24, 24);
    layout()->setSpacing(10);
    // Restoring a conversation from one of the rows can cause this signal, so the rebuild again
    // waits for the click handler to return.
    connect(&m_workspace, &Workspace::historyChanged, this, [this] { QTimer::singleShot(0, this, &SettingsArchivePage::rebuild); });
    rebuild();
}

// Lists the archived conversations in the order of the history, or a note when there are none.
void SettingsArchivePage::rebuild()
{
    clear(layout());
    // The cast holds because the constructor installs a QVBoxLayout and clear() leaves it in
    // place.
    auto* column = static_cast<QVBoxLayout*>(layout());
    QList<Conversation> archived;
    for (const Conversation& conversation : m_workspace.history().conversations)
        if (conversation.isArchived())
            archived.append(conversation);
    if (archived.isEmpty()) {
        // This stretch and the one after the text share the spare height, which centres the note
        // vertically.
        column->addStretch();
        auto* symbol = new QLabel;
        symbol->setPixmap(settingssymbols::pixmap(QStringLiteral("archivebox"), 28, m_ink.muted));
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        column->addWidget(label(QStringLiteral("暂无归档对话"), QStringLiteral("font-size:13px;color:%1;").arg(m_ink.muted.name())), 0,
                          Qt::AlignHCenter);
        column->addStretch();
        return;
    }
    for (const Conversation& conversation : archived) {
        auto* row = new QHBoxLayout;
        // The stretch factor gives the title the spare width and pushes both buttons to the right
        // edge.
        row->addWidget(label(conversation.title, QStringLiteral("font-size:13px;color:%1;").arg(m_ink.text.name())), 1);
        auto* open = new QPushButton(QStringLiteral("打开查看"));
        // The lambdas keep the id by value, because the list of conversations ends with this call,
        // long before a click.
        const QUuid id = conversation.id;
        connect(open, &QPushButton::clicked, this, [this, id] {
            if (m_openArchive)
                m_openArchive(id);
        });
        auto* restore = new QPushButton(QStringLiteral("恢复"));
        // The row is not removed here; the next rebuild leaves the conversation out once
        // isArchived() is false.
        connect(restore, &QPushButton::clicked, this, [this, id] { ConversationActions::of(m_workspace).setArchived(id, false); });
        row->addWidget(open);
        row->addWidget(restore);
        // The row is a nested layout without a widget of its own, which is the case clear()
        // handles by recursion.
        column->addLayout(row);
        auto* divider = new QFrame;
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background:%1;").arg(m_ink.line.name()));
        column->addWidget(divider);
    }
    column->addStretch();
}
