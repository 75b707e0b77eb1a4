/*
 * Shows one request of a receipt at a time, with its status, evidence rows and an embedded check
 * view for that request's target. setReceipt() and select() change the state and call rebuild(),
 * which redraws the whole column and ends in decideCheckArea(); a change in the connection list
 * runs only that last step. The check view is the one widget carried over between redraws, so that
 * a running check or its result is not lost. m_checkFor records what it was made for and decides
 * whether it may stay.
 */
#include "ui/integrity/IntegrityReceiptPanel.h"

#include "provider/Connections.h"
#include "ui/integrity/IntegrityCheckView.h"
#include "ui/integrity/IntegrityTexts.h"
#include "ui/kit/SettingsIsland.h"
#include "ui/kit/Icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using namespace integritytexts;

QLabel* plain(const QString& value, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

// Empties a layout and the layouts inside it, deleting their widgets but keep.
void clearLayout(QLayout& layout, const QWidget* keep)
{
    // takeAt() hands over the item, so each one is deleted here. With a null keep no widget is
    // spared.
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            if (widget != keep)
                widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // Runs before the nested layout is deleted, because deleting a layout does not delete
            // the widgets it arranges.
            clearLayout(*inner, keep);
        }
        delete item;  // a nested layout is its own item
    }
}

}  // namespace

IntegrityReceiptPanel::IntegrityReceiptPanel(ExecutionIntegrityReceipt receipt, Connections& connections, SkinPalette ink,
                                             QWidget* parent)
    : QFrame(parent), m_receipt(std::move(receipt)), m_connections(connections), m_ink(std::move(ink)),
      m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("IntegrityReceiptPanel"));
    setFixedWidth(350);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(12);
    const QColor background = m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface;
    // The background is tied to the panel's object name, so it does not spread to child widgets,
    // while the label rule reaches every QLabel inside.
    setStyleSheet(QStringLiteral("#IntegrityReceiptPanel{background:%1;}#IntegrityReceiptPanel QLabel{font-size:12.5px;color:%2;}")
                      .arg(background.name(), m_ink.text.name()));
    // Refreshes just the check area: the receipt itself does not depend on the connection list.
    connect(&m_connections, &Connections::itemsChanged, this, &IntegrityReceiptPanel::decideCheckArea);
    rebuild();
}

void IntegrityReceiptPanel::setReceipt(const ExecutionIntegrityReceipt& receipt)
{
    // An equal receipt costs no redraw, which matters as the host may call this often and a
    // rebuild would replace the picker under the user's hand.
    if (receipt == m_receipt)
        return;
    m_receipt = receipt;
    rebuild();
}

void IntegrityReceiptPanel::select(qsizetype position)
{
    // Stored as given; shownPosition() resolves it against the current receipt each time it is
    // needed.
    m_selected = position;
    rebuild();
}

qsizetype IntegrityReceiptPanel::shownPosition() const
{
    return integritytexts::shownPosition(m_receipt, m_selected);
}

void IntegrityReceiptPanel::rebuild()
{
    // The check view survives a redraw for the same request and target.
    if (m_check)
        m_check->setParent(nullptr);
    // The check view has no parent from here until decideCheckArea() takes it back, so rebuild()
    // must not return in between.
    clearLayout(*m_column, m_check);
    // The old area was nested in the column and has just been deleted. While this is null,
    // decideCheckArea() returns at once instead of using a dangling layout.
    m_checkArea = nullptr;

    // Keeps the list alive for the whole function, since shown refers to an element in it. The
    // position must be valid for at(), so the receipt needs at least one request.
    const QList<ExecutionIntegrityReceipt::Request> requests = m_receipt.requests();
    const qsizetype position = shownPosition();
    const ExecutionIntegrityReceipt::Request& shown = requests.at(position);
    const Status status = shown.status();
    const QColor colour = statusColor(status, palette());
    const QString muted = QStringLiteral("color:%1;").arg(m_ink.muted.name());

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* mark = new QLabel(this);
    mark->setPixmap(icons::pixmap(statusSymbol(status), 15, colour, devicePixelRatioF(), true));
    mark->setObjectName(QStringLiteral("IntegrityPanelSymbol"));
    header->addWidget(mark);
    header->addWidget(plain(QStringLiteral("原力验真护盾"), QStringLiteral("font-size:15px;font-weight:600;"), this));
    header->addStretch(1);
    QLabel* verdict = plain(statusLabel(status), QStringLiteral("color:%1;font-weight:500;").arg(colour.name()), this);
    verdict->setObjectName(QStringLiteral("IntegrityPanelStatus"));
    header->addWidget(verdict);
    m_column->addLayout(header);

    if (requests.size() >= 2) {
        auto* line = new QHBoxLayout;
        line->addWidget(plain(QStringLiteral("本轮请求"), QStringLiteral("font-size:11px;"), this));
        auto* picker = new QComboBox(this);
        picker->setObjectName(QStringLiteral("IntegrityRequestPicker"));
        for (qsizetype i = 0; i < requests.size(); ++i)
            picker->addItem(pickerItem(i, requests.at(i)));
        // Does not trigger select(): activated fires for a choice by the user, not for an index
        // set in code, so a redraw cannot start another one.
        picker->setCurrentIndex(int(position));
        picker->setStyleSheet(QStringLiteral("font-size:11px;"));
        // select() rebuilds the panel and discards this picker while its signal is still running,
        // which works because clearLayout() uses deleteLater().
        connect(picker, &QComboBox::activated, this, [this](int index) { select(index); });
        line->addWidget(picker, 1);
        m_column->addLayout(line);
    }

    auto* card = new SettingsIsland(12, false, m_ink, this);
    card->setObjectName(QStringLiteral("IntegrityEvidence"));
    auto* rows = new QWidget(card);
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(12, 12, 12, 12);
    rowColumn->setSpacing(10);
    const QList<std::pair<QString, QString>> evidence = evidenceRows(shown);
    for (qsizetype i = 0; i < evidence.size(); ++i) {
        // Draws a rule between the third and fourth rows; with three rows or fewer there is none.
        if (i == 3)
            rowColumn->addWidget(new IslandRule(m_ink, rows));
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        QLabel* title = plain(evidence.at(i).first, muted, rows);
        title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // Keeps the title level with the first line of a value that wraps.
        row->addWidget(title, 0, Qt::AlignTop);
        row->addSpacing(4);
        QLabel* value = plain(evidence.at(i).second, QString(), rows);
        value->setObjectName(QStringLiteral("IntegrityEvidenceValue"));
        value->setWordWrap(true);
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(value, 1);
        rowColumn->addLayout(row);
    }
    card->rows()->addWidget(rows);
    m_column->addWidget(card);

    QLabel* note = plain(QStringLiteral("仅核对本机调用参数和服务商回执。无法据此确认内部计算量或完整思考过程。"), muted, this);
    note->setWordWrap(true);
    m_column->addWidget(note);
    m_column->addWidget(new IslandRule(m_ink, this));

    // A layout of its own lets decideCheckArea() swap the contents without touching the rows
    // above.
    m_checkArea = new QVBoxLayout;
    m_checkArea->setContentsMargins(0, 0, 0, 0);
    m_column->addLayout(m_checkArea);
    decideCheckArea();
}

void IntegrityReceiptPanel::decideCheckArea()
{
    if (!m_checkArea)
        return;
    const qsizetype position = shownPosition();
    const std::optional<ModelChoice> target = checkTarget(m_receipt.requests().at(position), m_connections.items());
    // Both position and target must match. Going from request 0 to request 1 makes a new check
    // view even if both used the same model, so a result is not shown under another request.
    const bool keep = m_check && target && m_checkFor && m_checkFor->first == position && m_checkFor->second == *target;
    while (QLayoutItem* item = m_checkArea->takeAt(0)) {
        if (item->widget() && item->widget() != m_check)
            item->widget()->deleteLater();
        delete item;
    }
    // Hidden at once because deleteLater() waits for the event loop. Its destructor cancels a
    // check still running. The pointer is cleared by hand, as QPointer would turn null only on the
    // actual deletion and the test below would still see the old view.
    if (!keep && m_check) {
        m_check->hide();
        m_check->deleteLater();
        m_check = nullptr;
        m_checkFor.reset();
    }
    // Without a target keep is false, so any earlier check view is already dropped and the message
    // stands alone.
    if (!target) {
        QLabel* gate = plain(QStringLiteral("原连接或模型已变更，请到「模型与连接」选择体检对象。"),
                             QStringLiteral("color:%1;").arg(m_ink.muted.name()), this);
        gate->setObjectName(QStringLiteral("IntegrityCheckGate"));
        gate->setWordWrap(true);
        m_checkArea->addWidget(gate);
        return;
    }
    if (!m_check) {
        m_check = new IntegrityCheckView(*target, m_connections, m_ink, this);
        m_checkFor = std::make_pair(position, *target);
    }
    m_check->setParent(this);
    m_checkArea->addWidget(m_check);
    // Changing a widget's parent hides it, so a view carried through rebuild() has to be shown
    // again.
    m_check->show();
}
