// A stored reply holding a table far larger than a reply's grid shows: the
// window opens with the table's first columns and rows and the note, lays
// out no more cells than that, and copying still gives the whole reply.
#include "ChatWindowFixture.h"
#include "support/EventPump.h"

#include "ui/chat/AssistantReplyRow.h"
#include "ui/reply/ReplyActions.h"
#include "ui/reply/ReplyTableGrid.h"
#include "ui/reply/ResponseText.h"

#include <QClipboard>
#include <QLabel>
#include <QToolButton>

namespace {

struct TableRow {
    const char* name;
    int columns;
    int rows;
    bool cut;
};

void PrintTo(const TableRow& row, std::ostream* out)
{
    *out << row.name;
}

QString cell(int row, int column)
{
    return QStringLiteral("r%1c%2").arg(row).arg(column);
}

QString table(const TableRow& shape)
{
    QString text = QStringLiteral("表格如下：\n\n|");
    for (int c = 0; c < shape.columns; ++c)
        text += QStringLiteral(" 列%1 |").arg(c);
    text += QStringLiteral("\n|");
    for (int c = 0; c < shape.columns; ++c)
        text += QStringLiteral("---|");
    text += u'\n';
    for (int r = 0; r < shape.rows; ++r) {
        text += u'|';
        for (int c = 0; c < shape.columns; ++c)
            text += u' ' + cell(r, c) + QStringLiteral(" |");
        text += u'\n';
    }
    return text;
}

class ChatHugeTable : public chattest::ChatWindowFixture, public ::testing::WithParamInterface<TableRow> {
protected:
    void seed(History& history) override
    {
        reply = table(GetParam());
        history.conversation(chat.id)->messages[1].text = reply;
        chat.messages[1].text = reply;
    }

    QString reply;
};

TEST_P(ChatHugeTable, ShowsWhatItsGridHoldsAndCopiesTheWhole)
{
    const TableRow& shape = GetParam();
    ASSERT_TRUE(transcript());
    QWidget* row = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (row = transcript()->rowWidget(chat.messages[1].id)) != nullptr; }));
    auto* reply = row->findChild<AssistantReplyRow*>();
    ASSERT_TRUE(reply && reply->replyText());
    ResponseText* text = reply->replyText();
    EXPECT_EQ(text->isCut(), shape.cut);
    auto* note = text->findChild<QLabel*>(QStringLiteral("ResponseTextCutNote"));
    EXPECT_EQ(note != nullptr && note->isVisible(), shape.cut);

    // What a selection of everything holds is what the grid laid out: the
    // columns and rows from the first, at most the grid's cells.
    text->selectAll();
    const QString shown = text->selectedText();
    const int columns = int(qMin<qsizetype>(shape.columns, ReplyTableGrid::shownColumns));
    const int rows = int(qMin<qsizetype>(shape.rows, ReplyTableGrid::shownCells / columns - 1));
    EXPECT_LE(qsizetype(columns) * (rows + 1), ReplyTableGrid::shownCells);
    EXPECT_TRUE(shown.contains(QStringLiteral("列%1").arg(columns - 1)));
    EXPECT_TRUE(shown.contains(cell(rows - 1, columns - 1)));
    EXPECT_FALSE(shown.contains(QStringLiteral("列%1").arg(columns)));
    EXPECT_FALSE(shown.contains(cell(rows, 0)));
    EXPECT_FALSE(shown.contains(cell(0, columns)));
    view->grab().save(uitest::grabFolder() + QStringLiteral("/chat-huge-table-") + shape.name + QStringLiteral(".png"));

    // Copying gives the whole reply.
    auto* actions = row->findChild<ReplyActions*>();
    ASSERT_TRUE(actions);
    const QList<QToolButton*> buttons = actions->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(buttons.isEmpty());
    buttons.first()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), this->reply);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ChatHugeTable,
                         ::testing::Values(TableRow{"wide", 500, 30, true}, TableRow{"long", 3, 3000, true},
                                           TableRow{"wideAndLong", 100, 400, true},
                                           TableRow{"ordinary", 8, 20, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
