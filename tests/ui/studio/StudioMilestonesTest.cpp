/*
 * Checks the milestone strip, which turns a list of chat operations into phase labels laid out in
 * one line or in a grid. Small helpers build the operations, a strip is constructed from them with
 * a skin, and the tests read back its labels, symbols and geometry. Layout tests first resize the
 * strip to a width and its matching heightForWidth, because row positions mean something only at
 * that height. Other cases cover the strip with nothing to show and the comparison of its inputs.
 */
#include "StudioTestGrab.h"

#include "ui/studio/StudioMilestones.h"

namespace {

// An applied edit that turns "a" into "b". The id is new on each call, so a test that needs the
// same operation twice must copy it.
ChatOperation edit(const QString& path)
{
    ChatOperation op;
    op.id = QUuid::createUuid();
    op.title = QStringLiteral("编辑文件");
    op.icon = QStringLiteral("pencil");
    op.detail = QStringLiteral("edit_file");
    op.codePreview = OperationCodePreview::makeEdit(path, path, QStringLiteral("a\n"), QStringLiteral("b\n"));
    op.state = ChatOperation::State::applied;
    return op;
}

ChatOperation read(const QString& path)
{
    ChatOperation op;
    op.id = QUuid::createUuid();
    op.title = QStringLiteral("读取文件");
    op.icon = QStringLiteral("doc");
    op.detail = QStringLiteral("read_text_file  ") + path;
    op.state = ChatOperation::State::applied;
    return op;
}

// The exit code and the state are set separately, so a helper for another outcome has to keep the
// two in agreement.
ChatOperation failedBuild()
{
    ChatOperation op = ChatOperation::shell(QStringLiteral("swift build"), QStringLiteral("运行命令"));
    op.detail = QStringLiteral("swift build");
    op.exitCode = 1;
    op.state = ChatOperation::State::failed;
    return op;
}

TEST(StudioMilestonesView, EmptyTakesNoSpace)
{
    // The host is needed for the isHidden check: a top-level widget counts as hidden until it is
    // shown, while a child of an unshown parent does so only after an explicit hide. The host also
    // owns and deletes the strip.
    QWidget host;
    auto* strip = new StudioMilestones({{read(QStringLiteral("a.cpp"))}, {}, {}}, SkinPalette::classic(), &host);
    EXPECT_TRUE(strip->phases().isEmpty());
    EXPECT_TRUE(strip->isHidden());
    EXPECT_EQ(strip->sizeHint(), QSize(0, 0));
}

TEST(StudioMilestonesView, LineThenGridAndColours)
{
    // Three operations give three phases: the read and the edit end with a check mark, the build
    // with exit code 1 ends with a cross.
    const StudioMilestones::Inputs inputs{{read(QStringLiteral("a.cpp")), edit(QStringLiteral("a.cpp")), failedBuild()}, {}, {}};
    for (const SkinPalette& ink : studiotest::skins()) {
        StudioMilestones strip(inputs, ink);
        ASSERT_EQ(strip.labels().size(), 3);
        EXPECT_EQ(studiotest::symbols(strip),
                  (QStringList{QStringLiteral("checkmark.circle.fill"), QStringLiteral("checkmark.circle.fill"),
                               QStringLiteral("xmark.circle.fill")}));
        // Only the symbol takes the state colour; titles stay muted.
        for (const QLabel* title : strip.findChildren<QLabel*>(QStringLiteral("StudioMilestoneTitle")))
            EXPECT_EQ(title->palette().color(QPalette::WindowText).rgba(), ink.muted.rgba());
        const int line = strip.lineWidth();
        strip.resize(line + 20, strip.heightForWidth(line + 20));
        studiotest::grab(strip, QStringLiteral("studio-milestones-line"), ink);
        EXPECT_TRUE(strip.inLine());
        // QRect::right() is x + width - 1, hence the extra 1. A label at 0 that is 100 wide has
        // right 99, so a neighbour at 110 gives 110 - 99 - 1 = 10.
        EXPECT_EQ(strip.labels()[1]->x() - strip.labels()[0]->geometry().right() - 1, 10);
        // Taken while the strip is still one line, because the grid check below uses it as the
        // height of a single row.
        const int oneRow = strip.height();
        strip.resize(260, strip.heightForWidth(260));
        uitest::settle();
        EXPECT_FALSE(strip.inLine());
        // Two 120-point cells a row: the third label starts the second row, 5 below.
        EXPECT_EQ(strip.labels()[2]->x(), 0);
        EXPECT_EQ(strip.labels()[2]->y(), oneRow + 5);
        EXPECT_GE(strip.labels()[1]->x(), 120);
        studiotest::grab(strip, QStringLiteral("studio-milestones-grid"), ink);
    }
}

TEST(StudioMilestonesView, InputsEqualityIgnoresTheSkin)
{
    const StudioMilestones::Inputs inputs{{edit(QStringLiteral("a.cpp"))}, QUrl::fromLocalFile(QStringLiteral("/p")), {}};
    StudioMilestones classic(inputs, SkinPalette::classic());
    StudioMilestones sage(inputs, SkinPalette::sage());
    EXPECT_EQ(classic.inputs(), sage.inputs());
    EXPECT_FALSE(classic.setInputs(inputs));
    StudioMilestones::Inputs moved = inputs;
    moved.directory = QUrl::fromLocalFile(QStringLiteral("/q"));
    EXPECT_TRUE(classic.setInputs(moved));
    StudioMilestones::Inputs verified = inputs;
    verified.manual = StudioVerification(failedBuild());
    EXPECT_FALSE(verified == inputs);
    StudioMilestones::Inputs changedRow = inputs;
    // The row keeps its id and changes only its state, so equality has to look past the id.
    changedRow.rows[0].state = ChatOperation::State::failed;
    EXPECT_FALSE(changedRow == inputs);
}

TEST(StudioMilestonesView, LongTitleIsCutToOneLine)
{
    ChatOperation test = ChatOperation::shell(QStringLiteral("npm test"), QStringLiteral("运行测试"));
    test.detail = QStringLiteral("npm test");
    test.exitCode = 0;
    test.state = ChatOperation::State::applied;
    test.outputPreview = QStringLiteral("Tests: 12 passed, 12 total");
    StudioMilestones strip({{edit(QStringLiteral("a.cpp")), test}, {}, {}}, SkinPalette::classic());
    // 130 points hold one 120-point cell but not two, so the two phases stack.
    strip.resize(130, strip.heightForWidth(130));
    uitest::settle();
    for (QWidget* label : strip.labels())
        EXPECT_LE(label->width(), 130);
    const int rowHeight = strip.labels()[0]->height();
    // Two rows and the gap of 5. A title that wrapped to a second line would make its row taller
    // than the first and break this sum.
    EXPECT_EQ(strip.height(), rowHeight * 2 + 5);
}

}  // namespace
