/*
 * Compares the reads of one model reply with those of the reply before it. recordCall collects a
 * signature for each read, then closeReply judges the collected list, keeps it for the next
 * comparison and goes from none to a nudge to a thrown error as repeats continue.
 */
#include "agent/calls/RepeatReadGuard.h"

#include "agent/calls/InterfaceTools.h"
#include "base/Errors.h"
#include "base/Json.h"
#include "trace/ExecutionReceipts.h"

#include <algorithm>

QString RepeatReadGuard::signature(const QString& name, const QJsonObject& arguments, const QString& answer)
{
    const QString json = QString::fromUtf8(json::canonical(arguments));
    return name + QChar(u'\0') + json + QChar(u'\0') + answer;
}

void RepeatReadGuard::recordCall(const QString& name, const QJsonObject& arguments, const QString& answer)
{
    if (interfacetools::isReadTool(name))
        m_reply.append(signature(name, arguments, answer));
}

RepeatReadGuard::Verdict RepeatReadGuard::closeReply(int callCount, const ExecutionReceipts& receipts)
{
    QStringList sorted = m_reply;
    std::sort(sorted.begin(), sorted.end());
    m_reply.clear();
    // Sorting makes reads A, B equal to B, A. A call that left no signature breaks the repeat: 3
    // calls with 2 recorded reads compare 2 with 3.
    const bool repeats = sorted.size() == callCount && callCount > 0 && sorted == m_previous;
    m_previous = sorted;
    if (!repeats) {
        m_warned = false;
        return Verdict::none;
    }
    if (m_warned) {
        QString text = stop;
        if (!receipts.failures.isEmpty())
            text += QStringLiteral("\n") + receipts.failureReport();
        throw WorkspaceError(text);
    }
    m_warned = true;
    return Verdict::nudge;
}

void RepeatReadGuard::reset()
{
    m_reply.clear();
    m_previous.clear();
    m_warned = false;
}
