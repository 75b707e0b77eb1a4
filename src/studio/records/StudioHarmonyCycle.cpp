#include "studio/records/StudioHarmonyCycle.h"

namespace {

constexpr int repairToolRounds = 6;

}  // namespace

const QSet<QString>& StudioHarmonyCycle::repairTools()
{
    static const QSet<QString> tools{
        QStringLiteral("list_directory"),      QStringLiteral("read_text_file"), QStringLiteral("read_multiple_files"),
        QStringLiteral("search_project_text"), QStringLiteral("edit_text_file"), QStringLiteral("write_text_file"),
        QStringLiteral("save_text"),           QStringLiteral("run_command"),    QStringLiteral("test_project"),
        QStringLiteral("build_project"),       QStringLiteral("inspect_project")};
    return tools;
}

void StudioHarmonyCycle::redirect()
{
    if (m_repairRounds)
        m_finished = true;
    m_repairRounds.reset();
}

bool StudioHarmonyCycle::nextRound()
{
    if (!m_repairRounds)
        return false;
    const int before = *m_repairRounds;
    m_repairRounds = before + 1;
    return before >= repairToolRounds;
}

void StudioHarmonyCycle::beginRepair(QMap<QString, QString> snapshot, const ModelChoice& reviewer)
{
    m_beforeRepair = std::move(snapshot);
    m_reviewer = reviewer;
    m_repairRounds = 0;
}

void StudioHarmonyCycle::setReviewer(const ModelChoice& reviewer)
{
    if (!m_reviewer)
        m_reviewer = reviewer;
}
