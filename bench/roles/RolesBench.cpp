// The role list, a sidebar keystroke's filtering and the portrait assignment
// over 2,000 roles.
#include "roles/records/PortraitAssignment.h"
#include "roles/records/RoleList.h"

#include <benchmark/benchmark.h>

namespace {

// Times role-list work on a generated list. Each benchmark builds its input through manyRoles
// before its timing loop, so that generation stays out of the figures, and hands each result to
// DoNotOptimize so that the compiler can't drop the call.
constexpr int roleCount = 2000;

QList<GPTProfile> manyRoles()
{
    static const char* const words[] = {"架构", "前端", "写手", "Reviewer", "Designer", "测试", "翻译", "Chef", "分析", "Editor"};
    QList<GPTProfile> roles;
    for (int i = 0; i < roleCount; ++i) {
        const QString word = QString::fromUtf8(words[i % 10]);
        // The id is derived from the index alone, so every run gets the same ids; i = 12 gives
        // words[2] and the name 写手12.
        roles.append(GPTProfile{QUuid::createUuidV5(QUuid(), QString::number(i)), word + QString::number(i),
                                QStringLiteral("负责第 %1 项工作，擅长整理资料").arg(i),
                                QStringLiteral("你是第 %1 位助手。").arg(i).repeated(8), std::nullopt});
    }
    return roles;
}

void RoleList(benchmark::State& state)
{
    const std::optional<QList<GPTProfile>> saved = manyRoles();
    // at(1) needs at least two starter roles.
    const std::optional<QList<QUuid>> hidden = QList<QUuid>{GPTProfile::starterRoles().at(1).id};
    for (auto _ : state)
        benchmark::DoNotOptimize(rolelist::roles(saved, hidden));
    state.SetLabel("2,000 saved roles");
}
BENCHMARK(RoleList)->Unit(benchmark::kMicrosecond);

void SidebarKeystroke(benchmark::State& state)
{
    const QList<GPTProfile> roles = manyRoles();
    // The first three grow as a word is typed; the last stands in every generated role's third
    // field. The reported time averages over the four.
    const QString queries[] = {QStringLiteral("r"), QStringLiteral("re"), QStringLiteral("rev"), QStringLiteral("资料")};
    qsizetype at = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rolelist::filtered(roles, queries[at++ % 4]));
}
BENCHMARK(SidebarKeystroke)->Unit(benchmark::kMicrosecond);

void AssignPortraits(benchmark::State& state)
{
    const QList<GPTProfile> roles = manyRoles();
    qsizetype next = 0;
    // Picks in turn instead of at random; next runs on across iterations, and count must not be
    // zero.
    const portraitassignment::Pick pick = [&](qsizetype count) { return next++ % count; };
    for (auto _ : state) {
        // Made anew in each iteration, so that no portraits carry over from the one before.
        std::optional<RolePortraits> map;
        benchmark::DoNotOptimize(portraitassignment::assign(map, roles, pick));
    }
    state.SetLabel("2,000 roles without portraits");
}
BENCHMARK(AssignPortraits)->Unit(benchmark::kMicrosecond);

void AssignPortraitsNothingNew(benchmark::State& state)
{
    const QList<GPTProfile> roles = manyRoles();
    std::optional<RolePortraits> map;
    // Done once, untimed: the loop measures only the check on a map already assigned.
    portraitassignment::assign(map, roles);
    for (auto _ : state)
        benchmark::DoNotOptimize(portraitassignment::needed(map, roles));
}
BENCHMARK(AssignPortraitsNothingNew)->Unit(benchmark::kMicrosecond);

}  // namespace
