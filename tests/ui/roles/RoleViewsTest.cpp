/*
 * Exercises the role widgets one by one, each built from plain values and callbacks instead of a
 * workspace. The editor tests put a hand-settled generator in place of the model, so a draft can
 * be held open, answered, failed or cancelled at a chosen moment. The sidebar and detail tests
 * click real child widgets and record what the callbacks receive, while the avatar test reads
 * rendered pixels. Children are looked up by object name, so renaming one in a widget breaks the
 * tests that use it.
 */
#include "base/Async.h"
#include "base/OneShotWait.h"
#include "roles/records/RoleList.h"
#include "support/EventPump.h"
#include "ui/roles/MoreGPTEditor.h"
#include "ui/roles/RoleAvatar.h"
#include "ui/roles/RoleDetail.h"
#include "ui/roles/RoleSidebar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

GPTProfile role(const QString& name, const QString& summary = QString(), const QString& instructions = QStringLiteral("设定"))
{
    return GPTProfile{QUuid::createUuid(), name, summary, instructions, std::nullopt};
}

// Models named in off get a settings entry whose last field is false, which the picker test relies
// on to take them out of the choice. With an empty off the settings stay unset as a whole, not set
// to an empty map.
APIConnection connectionWith(const QString& name, QStringList models, QStringList off = {})
{
    APIConnection connection;
    connection.id = QUuid::createUuid();
    connection.name = name;
    connection.baseURL = QStringLiteral("http://127.0.0.1:9/v1");
    connection.models = std::move(models);
    if (!off.isEmpty()) {
        QMap<QString, ConnectionModelSettings> settings;
        for (const QString& model : off)
            settings.insert(model, ConnectionModelSettings{{}, {}, false});
        connection.modelSettings = settings;
    }
    return connection;
}

template <typename T>
T* child(QWidget& parent, const char* name)
{
    // A missing child is reported with its name by EXPECT, because ASSERT returns without a value
    // and cannot be used in a function that returns a pointer.
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A generation the test settles by hand.
struct ManualDraft {
    // The generator waits here until the test calls complete or fail, or until the token is
    // cancelled.
    OneShotWait<GPTProfile> answer;
    int calls = 0;
    bool cancelled = false;
    MoreGPTEditor::Generate generate()
    {
        // The coroutine works on this object through the captured pointer, so a ManualDraft has to
        // outlive any generation started from it.
        return [this](QString, CancellationToken token) -> QCoro::Task<GPTProfile> {
            ++calls;
            // Kept as a local so that the registration lives in the coroutine frame for as long as
            // the wait below does.
            auto registration = token.onCancel([this] { cancelled = true; });
            co_return co_await answer.wait(token);
        };
    }
};

// The description field adds 85 pixels of height, from 500 to 585. Two editors refuse that mode:
// one opened on an existing role, and one given no generator. For both, setAiMode(true) is called
// and aiMode() must still be false.
TEST(MoreGPTEditor, SizesAndTheCreationMethod)
{
    ManualDraft draft;
    MoreGPTEditor fresh(GPTProfile::make(), false, draft.generate(), {}, {});
    EXPECT_EQ(fresh.size(), QSize(460, 500));
    fresh.setAiMode(true);
    EXPECT_EQ(fresh.size(), QSize(460, 585));
    EXPECT_TRUE(child<QWidget>(fresh, "RoleIdea")->isVisibleTo(&fresh));
    auto* generate = child<QPushButton>(fresh, "RoleGenerate");
    // Three spaces are not empty text, so this fails if the button tests for emptiness without
    // trimming.
    child<QLineEdit>(fresh, "RoleIdea")->setText(QStringLiteral("   "));
    EXPECT_FALSE(generate->isEnabled()) << "a description of spaces";

    const GPTProfile listed = role(QStringLiteral("审稿人"));
    MoreGPTEditor editing(listed, true, draft.generate(), {}, {});
    EXPECT_EQ(editing.size(), QSize(460, 500));
    editing.setAiMode(true);
    EXPECT_FALSE(editing.aiMode()) << "editing offers no creation method";
    bool noteShown = false;
    for (QLabel* label : editing.findChildren<QLabel*>())
        noteShown = noteShown || label->text() == QStringLiteral("保存后，角色在下一次回复时会使用新的设定。");
    EXPECT_TRUE(noteShown);

    MoreGPTEditor manualOnly(GPTProfile::make(), false, {}, {}, {});
    manualOnly.setAiMode(true);
    EXPECT_FALSE(manualOnly.aiMode()) << "without a generator there is only the manual way";
}

// The rows share one editor, and each overwrites both fields. The valid row has to stay last,
// because the click after the loop saves whatever that row left in the fields.
TEST(MoreGPTEditor, SaveNeedsANameAndInstructions)
{
    QList<GPTProfile> saved;
    MoreGPTEditor editor(GPTProfile::make(), false, {}, {}, [&](const GPTProfile& p) { saved.append(p); });
    auto* save = child<QPushButton>(editor, "RoleSave");
    auto* name = child<QLineEdit>(editor, "RoleName");
    auto* instructions = child<QPlainTextEdit>(editor, "RoleInstructions");
    const struct {
        const char* name;
        QString role;
        QString setting;
        bool enabled;
    } rows[] = {
        {"empty", QString(), QString(), false},
        {"blank name", QStringLiteral(" \n"), QStringLiteral("设定"), false},
        {"blank instructions", QStringLiteral("名字"), QStringLiteral("\n\t "), false},
        {"both, summary empty", QStringLiteral(" 名字 "), QStringLiteral("设定"), true},
    };
    for (const auto& row : rows) {
        name->setText(row.role);
        instructions->setPlainText(row.setting);
        EXPECT_EQ(save->isEnabled(), row.enabled) << row.name;
    }
    save->click();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.at(0).name, QStringLiteral(" 名字 ")) << "handed on as typed; the store trims";
}

TEST(MoreGPTEditor, ADraftFillsTheFieldsAndKeepsIdAndPreference)
{
    // Declared before the editor, so it is destroyed after it and the generator's pointer stays
    // valid for the editor's whole life.
    ManualDraft draft;
    const APIConnection connection = connectionWith(QStringLiteral("本地"), {QStringLiteral("m1")});
    GPTProfile opened = GPTProfile::make();
    // The preference names a model that the connection passed below really offers, so it can be
    // compared unchanged after the draft.
    opened.preferredModel = RoleModelPreference{connection.id, QStringLiteral("m1")};
    MoreGPTEditor editor(opened, false, draft.generate(), {connection}, {});
    editor.setAiMode(true);
    child<QLineEdit>(editor, "RoleIdea")->setText(QStringLiteral("检查文案语气"));
    editor.generateDraft();
    // Read without running the event loop first: the editor has to be marked as generating by the
    // time generateDraft returns.
    ASSERT_TRUE(editor.generating());
    EXPECT_EQ(child<QPushButton>(editor, "RoleGenerate")->text(), QStringLiteral("生成中…"));
    EXPECT_FALSE(child<QPushButton>(editor, "RoleSave")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(editor, "RoleName")->isEnabled());

    // The answer carries a random id of its own and no preference. If the editor took it over
    // whole, both comparisons with the opened profile below would fail.
    GPTProfile answer = role(QStringLiteral("文案编辑"), QStringLiteral("看语气"), QStringLiteral("只改语气。"));
    draft.answer.complete(answer);
    // The answer travels back through a coroutine, so the loop is pumped until the editor is done,
    // for 5 seconds at most.
    ASSERT_TRUE(pumpUntil([&] { return !editor.generating(); }, 5000));
    const GPTProfile edited = editor.profile();
    EXPECT_EQ(edited.id, opened.id);
    EXPECT_EQ(edited.preferredModel, opened.preferredModel);
    EXPECT_EQ(edited.name, answer.name);
    EXPECT_EQ(edited.summary, answer.summary);
    EXPECT_EQ(edited.instructions, answer.instructions);
    EXPECT_TRUE(child<QPushButton>(editor, "RoleSave")->isEnabled());
}

// Two endings without a draft. A failure leaves its message both in issue() and in the label, and
// the name field stays empty. Closing cancels the running generation and leaves no message at all.
TEST(MoreGPTEditor, AFailedDraftShowsItsMessageAndClosingCancelsSilently)
{
    ManualDraft failing;
    MoreGPTEditor editor(GPTProfile::make(), false, failing.generate(), {}, {});
    editor.setAiMode(true);
    child<QLineEdit>(editor, "RoleIdea")->setText(QStringLiteral("x"));
    editor.generateDraft();
    failing.answer.fail(std::make_exception_ptr(WorkspaceError(QStringLiteral("角色草稿缺少名称或设定，请重试。"))));
    ASSERT_TRUE(pumpUntil([&] { return !editor.generating(); }, 5000));
    EXPECT_EQ(editor.issue(), QStringLiteral("角色草稿缺少名称或设定，请重试。"));
    EXPECT_EQ(child<QLabel>(editor, "RoleIssue")->text(), QStringLiteral("角色草稿缺少名称或设定，请重试。"));
    EXPECT_TRUE(child<QLineEdit>(editor, "RoleName")->text().isEmpty()) << "the fields stay as they were";

    ManualDraft slow;
    // Allocated on the heap so that the test can destroy the editor while its cancelled generation
    // may still have work queued.
    auto* closing = new MoreGPTEditor(GPTProfile::make(), false, slow.generate(), {}, {});
    closing->setAiMode(true);
    child<QLineEdit>(*closing, "RoleIdea")->setText(QStringLiteral("y"));
    closing->generateDraft();
    closing->reject();
    // Checked straight after reject(), with no pumping in between, so the cancellation has to
    // reach the token's callback within that call.
    EXPECT_TRUE(slow.cancelled);
    EXPECT_FALSE(closing->issue().has_value());
    delete closing;
    // The condition never holds, so this simply runs the event loop for 50 ms. Whatever the
    // cancelled generation left queued can then finish after the editor is gone but while slow
    // still exists.
    pumpUntil([] { return false; }, 50);
}

TEST(MoreGPTEditor, ThePickerKeepsAnUnavailableChoiceVisible)
{
    // The first model's id shows as "alpha" in the list: the part up to the slash and the date at
    // the end are dropped.
    const APIConnection open = connectionWith(QStringLiteral("甲"), {QStringLiteral("vendor/alpha-2025-01-31"), QStringLiteral("beta")});
    const APIConnection off = connectionWith(QStringLiteral("乙"), {QStringLiteral("gone")}, {QStringLiteral("gone")});
    GPTProfile profile = role(QStringLiteral("专家"));
    // The preferred model exists but is switched off in its connection, so it has to appear as
    // unavailable instead of vanishing from the list.
    profile.preferredModel = RoleModelPreference{off.id, QStringLiteral("gone")};
    const QList<MoreGPTEditor::Entry> entries = MoreGPTEditor::modelEntries(profile.preferredModel, {open, off});
    QStringList texts;
    for (const auto& entry : entries)
        texts.append(entry.text);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("跟随默认"), QStringLiteral("gone（不可用）"), QStringLiteral("甲"),
                                  QStringLiteral("alpha"), QStringLiteral("beta")}))
        << "a connection without enabled models has no section";

    MoreGPTEditor editor(profile, true, {}, {open, off}, {});
    auto* picker = child<QComboBox>(editor, "RolePreferredModel");
    EXPECT_EQ(picker->currentText(), QStringLiteral("gone（不可用）"));
    EXPECT_EQ(editor.profile().preferredModel, profile.preferredModel);
    // Picker rows follow the entries above, section titles included: 0 is the default, 1 the
    // unavailable choice, 2 the title 甲, 3 alpha and 4 beta. A new entry ahead of these shifts the
    // indexes used here.
    picker->setCurrentIndex(0);
    EXPECT_FALSE(editor.profile().preferredModel.has_value()) << "跟随默认 clears the preference";
    picker->setCurrentIndex(4);
    EXPECT_EQ(editor.profile().preferredModel, (RoleModelPreference{open.id, QStringLiteral("beta")}));
}

TEST(RoleSidebar, ListsSearchesAndSelects)
{
    RoleSidebar::Inputs inputs;
    inputs.ink = SkinPalette::classic();
    GPTProfile anna = role(QStringLiteral("Anna"), QStringLiteral("写周报"));
    // Without a summary the row's second line falls back to the instructions, and of those to the
    // first line: 第一行设定, not 第二行.
    GPTProfile quiet = role(QStringLiteral("安静"), QString(), QStringLiteral("第一行设定\n第二行"));
    inputs.profiles = {anna, quiet};
    std::optional<QUuid> selected;
    QString query;
    RoleSidebar::Actions actions;
    actions.select = [&](const QUuid& id) { selected = id; };
    actions.setQuery = [&](const QString& text) { query = text; };
    RoleSidebar sidebar(inputs, actions);
    sidebar.resize(260, 600);
    sidebar.show();

    QStringList seconds;
    // The tooltip is compared instead of the label's own text, so the check does not depend on how
    // the label displays it.
    for (QLabel* label : sidebar.findChildren<QLabel*>(QStringLiteral("RoleRowDetail")))
        seconds.append(label->toolTip());
    EXPECT_EQ(seconds, (QStringList{QStringLiteral("写周报"), QStringLiteral("第一行设定")}));

    auto* search = child<QLineEdit>(sidebar, "RoleSearch");
    search->setFocus();
    // Typed in lower case, and it still has to match "Anna".
    QTest::keyClicks(search, QStringLiteral("ann"));
    EXPECT_EQ(query, QStringLiteral("ann"));
    // Gives the sidebar 20 ms of event loop to replace its rows. Counting at once could still find
    // rows that are about to be removed.
    pumpUntil([] { return false; }, 20);
    QList<QWidget*> rows = sidebar.findChildren<QWidget*>(QStringLiteral("RoleRow"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0)->accessibleName(), QStringLiteral("Anna"));
    QTest::mouseClick(rows.at(0), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(selected, anna.id);
    // Selecting a row must not clear the search that led to it.
    EXPECT_EQ(search->text(), QStringLiteral("ann"));

    // With no roles at all there is nobody to group, so the group button is off while a new role
    // can still be made. The label for no match also stands in for the empty list.
    RoleSidebar::Inputs none;
    none.ink = SkinPalette::classic();
    RoleSidebar empty(none, {});
    EXPECT_FALSE(child<QToolButton>(empty, "RoleNewGroup")->isEnabled());
    EXPECT_TRUE(child<QToolButton>(empty, "RoleNew")->isEnabled());
    EXPECT_NE(empty.findChild<QLabel*>(QStringLiteral("RoleNoMatch")), nullptr);
}

TEST(RoleDetail, HintOrTheRoleWithItsActions)
{
    // Without a profile the hint takes the place of everything else: neither the start button nor
    // an avatar may be created.
    RoleDetail hint(std::nullopt, std::nullopt, {});
    EXPECT_NE(hint.findChild<QLabel*>(QStringLiteral("RoleDetailHint")), nullptr);
    EXPECT_EQ(hint.findChild<QPushButton*>(QStringLiteral("RoleStartChat")), nullptr);
    EXPECT_EQ(hint.findChild<RoleAvatar*>(), nullptr);

    // The name has spaces at both ends and quotes of its own, which shows that the callbacks and
    // the deletion title use it untouched. "start " plus this name therefore has two spaces in a
    // row.
    GPTProfile profile = role(QStringLiteral(" 「审稿」人 "), QString(), QString());
    QList<QString> calls;
    RoleDetail::Actions actions;
    actions.start = [&](const GPTProfile& p) { calls.append(QStringLiteral("start ") + p.name); };
    actions.edit = [&](const GPTProfile& p) { calls.append(QStringLiteral("edit ") + p.name); };
    RoleDetail detail(profile, std::nullopt, actions);
    EXPECT_EQ(detail.findChild<QLabel*>(QStringLiteral("RoleDetailSummary")), nullptr) << "no summary, no line";
    // The instructions are empty too, yet their label exists; of the two texts, it is the summary
    // whose label is left out.
    EXPECT_NE(detail.findChild<QLabel*>(QStringLiteral("RoleDetailInstructions")), nullptr);
    child<QPushButton>(detail, "RoleStartChat")->click();
    child<QPushButton>(detail, "RoleEdit")->click();
    EXPECT_EQ(calls, (QList<QString>{QStringLiteral("start  「审稿」人 "), QStringLiteral("edit  「审稿」人 ")}));
    EXPECT_EQ(RoleDetail::deletionTitle(profile), QStringLiteral("删除「 「审稿」人 」？"));
}

// The samples are fixed pixels of a 56-pixel square, whose inscribed circle has its centre near
// (28, 28) and a radius of 28. Another size would need new sample points.
TEST(RoleAvatar, DrawsThePortraitOrTheDimmedSymbol)
{
    const GPTProfile withPortrait = role(QStringLiteral("甲"));
    const GPTProfile without = role(QStringLiteral("乙"));
    RolePortraits map;
    map.insert(withPortrait.id, RolePortrait::number(1));
    const QImage picture = RoleAvatar::render(withPortrait, map, 56).toImage();
    const QImage fallback = RoleAvatar::render(without, map, 56, 1.0, QColor(0x80, 0x80, 0x80)).toImage();
    ASSERT_EQ(picture.size(), QSize(56, 56));
    // Corners lie outside the circle.
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(fallback.pixel(0, 0)), 0);
    // Portrait 1 is dark around the face; the symbol leaves its inside see-through.
    const QColor top = picture.pixelColor(28, 6);
    // The sample at (28, 6) is 22 pixels above the centre, well inside the circle, so the portrait
    // must cover it fully.
    EXPECT_EQ(top.alpha(), 255);
    EXPECT_LT(top.lightness(), 90);
    EXPECT_EQ(fallback.pixelColor(16, 28).alpha(), 0) << "no picture is drawn inside the symbol's ring";
    bool ringDrawn = false;
    // Walks the middle row until some pixel is nearly opaque and has a red value within 23 of 128,
    // so 105 to 151. The margin allows for smoothed edges, and the scan avoids fixing where the
    // ring lies.
    for (int x = 0; x < 56; ++x) {
        const QColor c = fallback.pixelColor(x, 28);
        ringDrawn = ringDrawn || (c.alpha() > 200 && qAbs(c.red() - 0x80) < 24);
    }
    EXPECT_TRUE(ringDrawn) << "the symbol in the dimmed colour";
    // Without an entry the symbol is drawn, whoever the role is.
    const QImage none = RoleAvatar::render(withPortrait, std::nullopt, 56, 1.0, QColor(0x80, 0x80, 0x80)).toImage();
    // Compares whole images: two different roles without a portrait must give the same pixels, so
    // nothing of the role may leak into the symbol.
    EXPECT_EQ(none, fallback);
}

}  // namespace
