#include "tools/LeftConfinedRuns.h"

#include "confined/ConfinedLayer.h"
#include "confined/KeptVersions.h"
#include "confined/LayerApply.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

#include <QCoroFuture>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace leftconfinedruns {

namespace {

constexpr qsizetype kShown = 8;

QString lineOf(const ConfinedLayer::Left& run, bool quit)
{
    if (run.partial)
        return partialLine(*run.partial, quit);
    return quit ? quitLine : crashLine;
}

bool note(Workspace& workspace, const QList<ConfinedLayer::Left>& left, bool quit)
{
    bool changed = false;
    for (const ConfinedLayer::Left& run : left) {
        const QUuid id(run.owner);
        const QString line = lineOf(run, quit);
        // A start closed before the layer went says it again at the next.
        if (id.isNull() || !workspace.history().run(id) || workspace.history().run(id)->steps.contains(line))
            continue;
        const auto mark = [&line](ChatOperation& step) {
            // After what the model said before the command, which stays.
            const std::optional<QString> said = step.note();
            step.extras().note = said && !said->trimmed().isEmpty() ? *said + QStringLiteral("\n\n") + line : line;
            if (!step.state)
                step.state = ChatOperation::State::interrupted;
            return true;
        };
        // Shown under the command's step: at a quit the run's live one, which the last save keeps with the run.
        const bool live = workspace.sessions().editLiveStep(id, mark);
        workspace.modifyHistory([&](History& history) {
            ::Run* record = history.run(id);
            record->steps.append(line);
            // After a crash or a kill: the last one the run started, saved as it started.
            if (!live && record->operations) {
                for (qsizetype i = record->operations->size() - 1; i >= 0; --i) {
                    ChatOperation& step = (*record->operations)[i];
                    if (step.isShell.value_or(false)) {
                        mark(step);
                        break;
                    }
                }
            }
        });
        changed = true;
    }
    return changed;
}

}  // namespace

QString partialLine(const ApplyProgress::Partial& partial, bool quit)
{
    QStringList names;
    for (const QByteArray& path : partial.notApplied) {
        if (names.size() == kShown)
            break;
        names.append(layerapply::displayPath(path));
    }
    QString list = names.join(QStringLiteral("、"));
    if (partial.notApplied.size() > kShown)
        list += QStringLiteral(" 等 ") + QString::number(partial.notApplied.size()) + QStringLiteral(" 项");
    QString counts = QStringLiteral("共 ") + QString::number(partial.planned) + QStringLiteral(" 项改动，已写入 ") +
                     QString::number(partial.applied) + QStringLiteral(" 项");
    if (partial.kept > 0)
        counts += QStringLiteral("；") + QString::number(partial.kept) + QStringLiteral(" 项保留用户在运行期间的改动，运行的版本保存在 ") +
                  partial.keptAt;
    const QString start = quit ? QStringLiteral("应用退出时隔离运行的改动正在写入工作目录，写入已停止：")
                               : QStringLiteral("隔离运行的改动写入工作目录时应用意外退出，只写入了一部分：");
    if (partial.notApplied.isEmpty())
        return start + counts + QStringLiteral("。");
    return start + counts + QStringLiteral("；以下未写入，已丢弃：") + list + QStringLiteral("。");
}

QCoro::Task<> recover(Workspace& workspace)
{
    QPointer<Workspace> guard(&workspace);
    const QList<ConfinedLayer::Left> left = co_await QtConcurrent::run([bound = KeptVersions::bound()] {
        // The runs' versions past their bound go at each start too.
        KeptVersions::prune(ConfinedLayer::keptPlace(), bound);
        return ConfinedLayer::findLeft();
    });
    if (!guard || left.isEmpty())
        co_return;
    // The lines are on the disk before the layers go: closed in between, the next start finds them again.
    if (note(*guard, left, false) && !co_await guard->persist())
        co_return;
    if (!guard)
        co_return;
    co_await QtConcurrent::run([left] {
        for (const ConfinedLayer::Left& run : left)
            ConfinedLayer::removeLeft(run);
    });
}

void dropAtQuit(Workspace& workspace)
{
    // Handed to the writer now: the quit's last save writes it out.
    if (note(workspace, ConfinedLayer::dropLive(), true))
        workspace.saveCoalescing();
}

}  // namespace leftconfinedruns
