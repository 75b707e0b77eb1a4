// The composer's work per keystroke: the mention at the caret and the roles
// the draft addresses (which the composer's role preference reads), over 500
// roles and a 2,000-character draft.
#include "roles/GroupMention.h"

#include <benchmark/benchmark.h>

namespace {

// Ids derive from the index, so every run gets the same roles. Names repeat every 50, since 10
// divides 50: roles 1 and 51 are both 前端1, the name the draft mentions. Each name thus belongs to
// ten roles with different ids.
QList<GPTProfile> manyRoles()
{
    static const char* const words[] = {"架构", "前端", "写手", "Reviewer", "Designer", "测试", "翻译", "Chef", "分析", "Editor"};
    QList<GPTProfile> roles;
    for (int i = 0; i < 500; ++i)
        roles.append(GPTProfile{QUuid::createUuidV5(QUuid(), QString::number(i)),
                                QString::fromUtf8(words[i % 10]) + QString::number(i % 50), QString(), QStringLiteral("设定"),
                                std::nullopt});
    return roles;
}

QString longDraft()
{
    QString draft;
    while (draft.size() < 1990)
        draft += QStringLiteral("请 @前端1 看一下这段需求，顺便和测试同学对齐。");
    // The cut may fall within a sentence; the tail then adds six characters, 1,996 in all, and
    // ends the draft in a half-typed mention that begins names such as Reviewer3.
    return draft.left(1990) + QStringLiteral(" @Revi");
}

void MentionAtCaret(benchmark::State& state)
{
    const QList<GPTProfile> roles = manyRoles();
    const QString draft = longDraft();
    // The caret is put at the draft's end, right behind "@Revi", as while a name is being typed.
    for (auto _ : state)
        benchmark::DoNotOptimize(GroupMention::find(draft, draft.size(), 0, roles));
    state.SetLabel("500 roles, 2,000 characters");
}
BENCHMARK(MentionAtCaret)->Unit(benchmark::kMicrosecond);

void AddressedRoles(benchmark::State& state)
{
    const QList<GPTProfile> roles = manyRoles();
    const QString draft = longDraft();
    for (auto _ : state)
        benchmark::DoNotOptimize(GroupMention::addressedRoles(draft, roles));
    state.SetLabel("500 roles, 2,000 characters");
}
BENCHMARK(AddressedRoles)->Unit(benchmark::kMicrosecond);

}  // namespace
