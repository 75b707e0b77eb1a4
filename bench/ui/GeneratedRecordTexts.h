#pragma once

#include "store/RunStatus.h"

#include <QString>

#include <random>
#include <span>

namespace benchhistory {

// The draws and texts the generated histories are made of: one seeded
// sequence of draws, code lines and a test command's output.
class GeneratedRecordTexts {
public:
    explicit GeneratedRecordTexts(unsigned seed) : m_random(seed) {}

    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(m_random); }

    // From `from` to `to` sentences, each drawn from sentences.
    QString sentence(std::span<const QString> sentences, int from, int to)
    {
        QString text;
        for (int i = pick(from, to); i > 0; --i)
            text += sentences[size_t(pick(0, int(sentences.size()) - 1))];
        return text;
    }

    const QString& model()
    {
        static const QString models[] = {QStringLiteral("model-x"), QStringLiteral("model-y-mini"),
                                         QStringLiteral("model-z"), QStringLiteral("model-x-long")};
        return models[pick(0, 3)];
    }

    // Completed mostly; failed or stopped one in six each.
    const QString& status()
    {
        static const QString statuses[] = {runstatus::completed, runstatus::completed, runstatus::completed,
                                           runstatus::completed, runstatus::failed,    runstatus::stopped};
        return statuses[pick(0, 5)];
    }

    static QString codeText(int lines, int salt)
    {
        QString text;
        for (int i = 0; i < lines; ++i)
            text += QStringLiteral("  const v%1 = items[%2].value ?? %3; // 第%4项\n").arg(i).arg(i + salt).arg(salt % 9).arg(i);
        return text;
    }

    static QString commandOutput(int lines, int salt)
    {
        QString text = QStringLiteral("> app@1.4.%1 test\n> vitest run\n\n").arg(salt % 20);
        for (int i = 0; i < lines; ++i)
            text += QStringLiteral(" ✓ src/module%1/case%2.test.ts (%3 tests) %4ms\n")
                        .arg(salt % 30)
                        .arg(i)
                        .arg(1 + i % 7)
                        .arg(3 + (i * salt) % 90);
        text += QStringLiteral("\n Test Files  %1 passed (%1)\n      Tests  %2 passed\n").arg(lines).arg(lines * 4);
        return text;
    }

private:
    std::mt19937 m_random;
};

}  // namespace benchhistory
