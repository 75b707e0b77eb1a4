// What a layer's application wrote reaches its run once: when the run goes on
// after the apply, or at a quit that comes first (the run then never goes on).
#include "projects/ProjectFixtures.h"

#include "confined/ConfinedLayer.h"
#include "confined/ConfinedTree.h"

#include <QTemporaryDir>

using namespace projecttest;

namespace {

class LayerHandOver : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(state.isValid());
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
        folder = QDir(project.path()).canonicalPath();
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved); }

    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    QByteArray saved;
    Folder project;
    QString folder;
};

// The parameter: whether the quit comes before the run goes on.
TEST_P(LayerHandOver, WhatWasAppliedReachesTheRunOnce)
{
    const bool quitFirst = GetParam();
    const std::optional<ConfinedTree> before = ConfinedTree::scan({folder}, 1000);
    ASSERT_TRUE(before);
    ConfinedLayer layer({folder}, QStringLiteral("owner"));
    QFile made(layer.overlays().first().upper + QStringLiteral("/made.txt"));
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("one\ntwo\n");
    made.close();

    QList<QList<LayerOutcome>> handed;
    layer.whenApplied([&](const QList<LayerOutcome>& outcomes) { handed.append(outcomes); });
    const QList<LayerOutcome> outcomes = layer.apply(*before);
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(handed.isEmpty());
    // Handed over by the first of the two, and not again by the other.
    if (quitFirst)
        ConfinedLayer::dropLive();
    else
        layer.handOver();
    EXPECT_EQ(handed.size(), 1);
    if (quitFirst)
        layer.handOver();
    else
        ConfinedLayer::dropLive();
    ASSERT_EQ(handed.size(), 1);
    ASSERT_EQ(handed.first().size(), 1);
    EXPECT_EQ(handed.first().first().written, outcomes.first().written);
    EXPECT_EQ(handed.first().first().applied, outcomes.first().applied);
    ASSERT_EQ(handed.first().first().written.size(), 1);
    EXPECT_EQ(handed.first().first().written.first().path, QByteArray("made.txt"));
    EXPECT_EQ(handed.first().first().written.first().after, std::optional(QByteArray("one\ntwo\n")));
    layer.remove();
}

INSTANTIATE_TEST_SUITE_P(Projects, LayerHandOver, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "QuitFirst" : "RunFirst"; });

// A quit while the run goes on has nothing to hand over, and the run's apply then writes nothing.
TEST_F(LayerHandOver, AQuitBeforeTheApplyHandsOverNothing)
{
    const std::optional<ConfinedTree> before = ConfinedTree::scan({folder}, 1000);
    ASSERT_TRUE(before);
    ConfinedLayer layer({folder}, QStringLiteral("owner"));
    QFile made(layer.overlays().first().upper + QStringLiteral("/made.txt"));
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    int calls = 0;
    layer.whenApplied([&](const QList<LayerOutcome>&) { ++calls; });
    ConfinedLayer::dropLive();
    EXPECT_TRUE(layer.apply(*before).isEmpty());
    layer.handOver();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/made.txt")));
    layer.remove();
}

}  // namespace
