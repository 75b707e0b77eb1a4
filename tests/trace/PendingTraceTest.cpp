/*
 * Checks how the unsaved state of a streaming reply is folded into a run record, so that a reply
 * cut short still leaves its reasoning, note and file drafts behind. A stream frame yields a
 * pending draft, drafts displaced by other calls wait in the session, and the fold joins both into
 * the operations of the run, merging rows that describe the same file. The staging tests cover
 * when such a fold is due and which frame changes count as new. The last test covers session
 * state: file baselines, steering messages and the speaker.
 */
#include "trace/PendingTrace.h"
#include "trace/StreamFrameStaging.h"

#include <gtest/gtest.h>

namespace {

using State = ChatOperation::State;

// The parts of a run record the fold writes.
struct FakeRun {
    struct Extras {
        std::optional<QString> progressNote;
        std::optional<InterruptedFileDraft> unfinishedFile;
    };
    std::optional<QString> thought;
    std::optional<QList<ChatOperation>> operations;
    std::optional<Timestamp> traceUpdatedAt;
    Extras parts;
    // PendingTrace::append accepts this local type, so it reaches the record through these member
    // names. Renaming one here, or using a new one in the fold, breaks the build of this test.
    const std::optional<QString>& progressNote() const { return parts.progressNote; }
    const std::optional<InterruptedFileDraft>& unfinishedFile() const { return parts.unfinishedFile; }
    Extras& extras() { return parts; }
    // Blank reasoning leaves an earlier thought in place instead of erasing it.
    void retainThought(const QString& reasoning)
    {
        if (!text::trimmed(reasoning).isEmpty())
            thought = text::trimmed(reasoning);
    }
};

// The name is the part after the last slash: "/w/a.txt" gives "a.txt", and a bare name stays
// whole.
OperationCodePreview previewOf(const QString& path, const QString& content = QStringLiteral("x"))
{
    OperationCodePreview preview;
    preview.kind = OperationCodePreview::Kind::write;
    preview.fileName = path.section(QLatin1Char('/'), -1);
    preview.filePath = path;
    preview.content = content;
    return preview;
}

// The state is optional on purpose: passing nullopt builds a step that is still running, which
// differs from a draft. Each row gets a fresh id, so the tests can tell which of two merged rows
// survived.
ChatOperation draftRow(const QString& tool, const std::optional<QString>& path, std::optional<State> state = State::draft,
                       std::optional<QUuid> speaker = std::nullopt)
{
    ChatOperation row;
    row.id = QUuid::createUuid();
    row.title = QStringLiteral("写入文件");
    row.icon = QStringLiteral("doc.text");
    row.extras().draftToolName = tool;
    row.state = state;
    row.extras().speakerID = speaker;
    if (path)
        row.codePreview = previewOf(*path);
    return row;
}

// Imitates a frame whose tool arguments are still arriving. Without a path it shows the
// placeholder target, as no file is known yet, and carries no preview.
StreamFrame preparingFrame(const QString& tool, const std::optional<QString>& path = std::nullopt)
{
    StreamFrame frame;
    frame.toolProgress = ReplyProgress::preparing(tool, 120);
    frame.preparingToolTarget = path ? path->section(QLatin1Char('/'), -1) : QStringLiteral("正在生成参数…");
    if (path)
        frame.preparingCodePreview = previewOf(*path);
    return frame;
}

struct MergeCase {
    const char* name;
    ChatOperation earlier;
    ChatOperation draft;
    bool merges;
};

TEST(PendingTraceAppendDraft, MergesOnlyTheSameStreamingDraft)
{
    const QUuid role = QUuid::createUuid();
    const QString a = QStringLiteral("/w/a.txt");
    const QString b = QStringLiteral("/w/b.txt");
    // Both rows carry the same placeholder summary and no preview. Equal placeholders say nothing
    // about the file, so they must not make two drafts one.
    ChatOperation placeholderEarlier = draftRow("write_text_file", std::nullopt);
    placeholderEarlier.targetSummary = QStringLiteral("正在生成参数…");
    ChatOperation placeholderDraft = placeholderEarlier;
    placeholderDraft.id = QUuid::createUuid();
    // Each later row departs from the first, merging one in a single respect, so a failure points
    // to the condition that was lost.
    const QList<MergeCase> cases{
        {"sameToolSpeakerAndFile", draftRow("write_text_file", a), draftRow("write_text_file", a), true},
        {"otherFile", draftRow("write_text_file", a), draftRow("write_text_file", b), false},
        {"otherTool", draftRow("write_text_file", a), draftRow("save_text", a), false},
        {"otherSpeaker", draftRow("write_text_file", a, State::draft, role), draftRow("write_text_file", a), false},
        {"earlierApplied", draftRow("write_text_file", a, State::applied), draftRow("write_text_file", a), false},
        {"earlierFailed", draftRow("write_text_file", a, State::failed), draftRow("write_text_file", a), false},
        {"draftNotADraft", draftRow("write_text_file", a), draftRow("write_text_file", a, std::nullopt), false},
        {"placeholderTarget", placeholderEarlier, placeholderDraft, false},
    };
    for (const MergeCase& row : cases) {
        SCOPED_TRACE(row.name);
        ChatOperation earlier = row.earlier;
        // Only the earlier row has reasoning. After a merge it must still be there, next to the
        // earlier id and the newer content, so a merge updates the old row and does not replace
        // it.
        earlier.extras().reasoning = QStringLiteral("早先的思考");
        QList<ChatOperation> operations{earlier};
        ChatOperation draft = row.draft;
        // Rebuilding the preview with other content makes it visible whose preview won. Rows
        // without a preview stay without one.
        draft.codePreview = draft.codePreview ? std::optional(previewOf(*draft.codePreview->filePath, "newer")) : std::nullopt;
        PendingTrace::appendDraft(operations, draft);
        if (row.merges) {
            ASSERT_EQ(operations.size(), 1);
            EXPECT_EQ(operations[0].id, earlier.id);
            EXPECT_EQ(operations[0].codePreview->content, QStringLiteral("newer"));
            EXPECT_EQ(operations[0].reasoning(), QStringLiteral("早先的思考"));
        } else {
            ASSERT_EQ(operations.size(), 2);
            EXPECT_EQ(operations[0], earlier);
        }
    }
}

TEST(PendingTraceDraft, OnlyWhileArgumentsStream)
{
    StreamFrame frame = preparingFrame(QStringLiteral("continue_file_draft"), QStringLiteral("/w/a.txt"));
    const QUuid role = QUuid::createUuid();
    const auto draft = PendingTrace::pendingDraft(frame, role);
    ASSERT_TRUE(draft);
    // Continuing a draft is recorded under the tool that saves it. As appendDraft merges only rows
    // with equal tool names, this lets a continued draft join an earlier save_text draft.
    EXPECT_EQ(draft->draftToolName(), QStringLiteral("save_text"));
    EXPECT_EQ(draft->state, State::draft);
    EXPECT_EQ(draft->speakerID(), role);
    EXPECT_EQ(draft->codePreview->filePath, QStringLiteral("/w/a.txt"));

    // Other kinds of progress give no draft, even with the target and preview still set in the
    // frame.
    frame.toolProgress = ReplyProgress::preparingCall(QStringLiteral("c1"), QStringLiteral("write_text_file"));
    EXPECT_FALSE(PendingTrace::pendingDraft(frame, role));
    frame.toolProgress = ReplyProgress::preparingCode(previewOf(QStringLiteral("/w/a.txt")));
    EXPECT_FALSE(PendingTrace::pendingDraft(frame, role));
}

TEST(PendingTracePreviewCalls, ADisplacedDraftWaitsAndComesBack)
{
    ConversationSession session;
    StreamFrame frame;
    PendingTrace::selectPreviewCall(session, QStringLiteral("A"), QStringLiteral("write_text_file"), frame);
    frame.preparingToolTarget = QStringLiteral("a.txt");
    frame.toolProgress = ReplyProgress::preparing(QStringLiteral("write_text_file"), 300);

    // Switching from A to B parks A in the session and clears the frame for B: no target and zero
    // bytes. Otherwise B would be shown with the file name and byte count of A.
    PendingTrace::selectPreviewCall(session, QStringLiteral("B"), QStringLiteral("write_text_file"), frame);
    ASSERT_EQ(session.drafts.others.size(), 1);
    EXPECT_EQ(session.drafts.others[0].id, QStringLiteral("A"));
    EXPECT_FALSE(frame.preparingToolTarget);
    EXPECT_EQ(frame.toolProgress, ReplyProgress::preparing(QStringLiteral("write_text_file"), 0));

    frame.preparingToolTarget = QStringLiteral("b.txt");
    frame.toolProgress = ReplyProgress::preparing(QStringLiteral("write_text_file"), 40);
    // Going back swaps the two. A leaves the waiting list when it is restored, so the list still
    // holds one entry, now B.
    PendingTrace::selectPreviewCall(session, QStringLiteral("A"), QStringLiteral("write_text_file"), frame);
    ASSERT_EQ(session.drafts.others.size(), 1);
    EXPECT_EQ(session.drafts.others[0].id, QStringLiteral("B"));
    EXPECT_EQ(frame.preparingToolTarget, QStringLiteral("a.txt"));

    // A call whose frame reports other progress at the switch leaves nothing behind.
    frame.toolProgress = ReplyProgress::narration(QStringLiteral("…"));
    PendingTrace::selectPreviewCall(session, QStringLiteral("C"), QStringLiteral("read_text_file"), frame);
    EXPECT_EQ(session.drafts.others.size(), 1);
}

TEST(PendingTraceFold, ReasoningAndNoteWithoutADraft)
{
    ConversationSession session;
    StreamFrame frame;
    frame.liveReasoning = QStringLiteral("先想");
    frame.streamingText = QStringLiteral("  <think>再想</think>答案");
    frame.liveNote = QStringLiteral("  正在整理\n");
    FakeRun run;
    // Live reasoning comes first, then the text inside the think tags, with a blank line between
    // them. The answer after the closing tag stays out of the thought, and the note loses its
    // outer whitespace.
    PendingTrace::append(run, session, frame, false, Timestamp{100});
    EXPECT_EQ(run.thought, QStringLiteral("先想\n\n再想"));
    EXPECT_EQ(run.progressNote(), QStringLiteral("正在整理"));
    EXPECT_EQ(run.traceUpdatedAt, Timestamp{100});
    // With no step and no draft the list stays unset; it does not become an empty list.
    EXPECT_FALSE(run.operations);

    // A note equal to the answer is not a progress note; plain text stamps nothing.
    FakeRun plain;
    StreamFrame answerOnly;
    answerOnly.streamingText = QStringLiteral("答案");
    answerOnly.liveNote = QStringLiteral("答案");
    PendingTrace::append(plain, session, answerOnly, false, Timestamp{100});
    EXPECT_FALSE(plain.progressNote());
    FakeRun untouched;
    answerOnly.liveNote.clear();
    PendingTrace::append(untouched, session, answerOnly, false, Timestamp{100});
    EXPECT_FALSE(untouched.traceUpdatedAt);
}

TEST(PendingTraceFold, StepInProgressIsSavedAsInterruptedOnlyWithAPreview)
{
    ConversationSession session;
    // No state means the step is still running. A saved record cannot show it as running, so the
    // saved copy becomes interrupted although the interrupted argument is false: here the preview
    // decides, not the argument.
    session.operation = draftRow("write_text_file", QStringLiteral("/w/a.txt"), std::nullopt);
    FakeRun run;
    PendingTrace::append(run, session, StreamFrame(), false, Timestamp{7});
    ASSERT_EQ(run.operations->size(), 1);
    EXPECT_EQ(run.operations->at(0).state, State::interrupted);
    EXPECT_FALSE(session.operation->state);  // the step in memory is untouched
    EXPECT_EQ(run.traceUpdatedAt, Timestamp{7});

    // Without a preview the same kind of step is saved with its state still unset.
    session.operation = draftRow("run_command", std::nullopt, std::nullopt);
    FakeRun shell;
    PendingTrace::append(shell, session, StreamFrame(), false, Timestamp{7});
    EXPECT_FALSE(shell.operations->at(0).state);
}

TEST(PendingTraceFold, DisplacedAndStreamingDraftOfOneFileAreOneRow)
{
    ConversationSession session;
    session.takingTask = QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    // The parked draft takes its speaker from the session, as the fold does for the streaming one.
    // With different speakers the two rows would not merge.
    ChatOperation displaced = *PendingTrace::pendingDraft(preparingFrame("write_text_file", QStringLiteral("/w/a.txt")),
                                                          session.speakerID());
    session.drafts.others.append({QStringLiteral("A"), displaced});
    StreamFrame frame = preparingFrame(QStringLiteral("write_text_file"), QStringLiteral("/w/a.txt"));
    frame.preparingCodePreview->content = QStringLiteral("newer");
    frame.liveReasoning = QStringLiteral("思考");
    FakeRun run;
    PendingTrace::append(run, session, frame, false, Timestamp{1});
    ASSERT_EQ(run.operations->size(), 1);
    // The parked row gives the id and the streaming frame gives the content, so a reader of the
    // record sees one row that was updated.
    EXPECT_EQ(run.operations->at(0).id, displaced.id);
    EXPECT_EQ(run.operations->at(0).codePreview->content, QStringLiteral("newer"));
    EXPECT_EQ(run.operations->at(0).reasoning(), QStringLiteral("思考"));
    EXPECT_FALSE(run.thought);  // the reasoning goes into the draft only
}

TEST(PendingTraceFold, InterruptedDraftOfAFenceBecomesTheUnfinishedFile)
{
    ConversationSession session;
    // The block has no closing line, so its file is incomplete. The frame below reuses the file
    // name of the fence, which ties the draft to it.
    session.drafts.directArtifactFence = StreamingArtifactFence::from(QStringLiteral("```html\n<p>半截"));
    ASSERT_TRUE(session.drafts.directArtifactFence);
    // The fence's file is saved under its bare name.
    StreamFrame frame = preparingFrame(QStringLiteral("save_text"), session.drafts.directArtifactFence->fileName);
    FakeRun run;
    PendingTrace::append(run, session, frame, false, Timestamp{1});
    EXPECT_EQ(run.operations->at(0).state, State::draft);
    // Starting from an empty record matters: the draft saved by the first fold would otherwise
    // still be in the list, and the checks below could not tell which fold produced the row.
    run = FakeRun();
    PendingTrace::append(run, session, frame, true, Timestamp{1});
    ASSERT_EQ(run.operations->size(), 1);
    EXPECT_EQ(run.operations->at(0).state, State::interrupted);
    ASSERT_TRUE(run.unfinishedFile());
    EXPECT_EQ(run.unfinishedFile()->tool, QStringLiteral("save_text"));
}

struct TraceCase {
    const char* name;
    StreamFrame frame;
    bool carries;
};

TEST(StreamFrameStaging, WhatCarriesTraceAndWhenItIsSaved)
{
    StreamFrame reasoning;
    reasoning.liveReasoning = QStringLiteral("r");
    StreamFrame note;
    note.liveNote = QStringLiteral("n");
    StreamFrame progress;
    progress.toolProgress = ReplyProgress::narration(QStringLiteral("p"));
    // A think tag counts only as the first thing after leading whitespace. The same tag later in
    // prose is ordinary text.
    StreamFrame think;
    think.streamingText = QStringLiteral(" \n\t<think>x");
    StreamFrame prose;
    prose.streamingText = QStringLiteral("plain <think>");
    const QList<TraceCase> cases{{"reasoning", reasoning, true}, {"note", note, true}, {"toolProgress", progress, true},
                                 {"thinkAfterSpaces", think, true}, {"plainProse", prose, false},
                                 {"empty", StreamFrame(), false}};
    for (const TraceCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.frame.carriesTrace(), row.carries);
        ConversationSession session;
        // The save is due at 10 exactly, not before, and a taken save moves the next one five
        // seconds on, to 15. The refused call at 9.99 must not move it either, or the call at 10
        // would fail.
        session.staging.nextTraceSave = Timestamp{10};
        EXPECT_FALSE(StreamFrameStaging::takeTraceSave(session, row.frame, Timestamp{9.99}));
        EXPECT_EQ(StreamFrameStaging::takeTraceSave(session, row.frame, Timestamp{10}), row.carries);
        // A frame without trace content leaves the next save where it was.
        EXPECT_EQ(session.staging.nextTraceSave, row.carries ? Timestamp{15} : Timestamp{10});
    }
}

TEST(StreamFrameStaging, FirstSignalsAndPreviewTargets)
{
    StreamFrame published;
    StreamFrame next;
    EXPECT_FALSE(StreamFrameStaging::firstSignal(published, next));
    next.liveReasoning = QStringLiteral("r");
    EXPECT_TRUE(StreamFrameStaging::firstSignal(published, next));
    // Reasoning that grows from "r" to "rr" is no first signal, since some was already published.
    // The first text token is one, even with reasoning already there.
    published.liveReasoning = QStringLiteral("r");
    next.liveReasoning = QStringLiteral("rr");
    EXPECT_FALSE(StreamFrameStaging::firstSignal(published, next));
    next.lastTextTokenAt = Timestamp{1};
    EXPECT_TRUE(StreamFrameStaging::firstSignal(published, next));

    StreamFrame withA = preparingFrame(QStringLiteral("write_text_file"), QStringLiteral("/w/a.txt"));
    StreamFrame withB = preparingFrame(QStringLiteral("write_text_file"), QStringLiteral("/w/b.txt"));
    // This copy keeps its preview but loses the path. Gaining a path later counts as a change of
    // target, while losing the whole preview, as in the last check, does not.
    StreamFrame noPath = withA;
    noPath.preparingCodePreview->filePath.reset();
    EXPECT_TRUE(StreamFrameStaging::previewTargetChanged(StreamFrame(), withA));
    EXPECT_TRUE(StreamFrameStaging::previewTargetChanged(withA, withB));
    EXPECT_TRUE(StreamFrameStaging::previewTargetChanged(noPath, withA));
    EXPECT_FALSE(StreamFrameStaging::previewTargetChanged(withA, withA));
    EXPECT_FALSE(StreamFrameStaging::previewTargetChanged(withA, StreamFrame()));
}

TEST(ConversationSessionState, BaselinesSteeringAndSpeaker)
{
    ConversationSession session;
    // The first call for a path fixes its baseline, so the second still returns "one" although it
    // passes "two". Passing no text means that the file did not exist.
    EXPECT_EQ(session.baseline(QStringLiteral("/a"), QStringLiteral("one")).kind, FileBaseline::Kind::existing);
    EXPECT_EQ(session.baseline(QStringLiteral("/a"), QStringLiteral("two")).text, QStringLiteral("one"));
    EXPECT_EQ(session.baseline(QStringLiteral("/b"), std::nullopt).kind, FileBaseline::Kind::created);
    // The letter x takes one byte, so this text is exactly one byte over the limit.
    const QString big(FileBaseline::maxTextBytes + 1, QLatin1Char('x'));
    EXPECT_EQ(session.baseline(QStringLiteral("/c"), big).kind, FileBaseline::Kind::oversized);

    CancellationToken request;
    // Copies of the token share their state, which is why cancelling through the session shows in
    // request. Each steering message raises the revision, and take hands over both messages and
    // ends the redirection.
    session.modelRequest.token = request;
    session.deliverSteer(QJsonObject{{QStringLiteral("text"), QStringLiteral("一")}});
    session.deliverSteer(QJsonObject{{QStringLiteral("text"), QStringLiteral("二")}});
    EXPECT_TRUE(request.isCancelled());
    EXPECT_EQ(session.steering.revision, 2);
    EXPECT_TRUE(session.steering.isRedirected());
    EXPECT_EQ(session.steering.take().size(), 2);
    EXPECT_FALSE(session.steering.isRedirected());
    EXPECT_TRUE(session.steering.pending.isEmpty());

    EXPECT_FALSE(session.speakerID());
    const QUuid role = QUuid::createUuid();
    // The id is compared as a UUID and not as text, so upper case and missing braces make no
    // difference.
    session.takingTask = QJsonObject{{QStringLiteral("id"), role.toString(QUuid::WithoutBraces).toUpper()}};
    EXPECT_EQ(session.speakerID(), role);
}

}  // namespace
