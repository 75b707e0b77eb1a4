// Reading aloud through the speech module's calls, with a module of the
// test's own standing for Qt TextToSpeech: what a failed reading tells the
// user, and what the next reading gets.
#include "support/EventPump.h"
#include "ui/reply/QtSpeechEngine.h"
#include "ui/reply/ReplySpeech.h"
#include "ui/reply/SpeechModuleTable.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using State = SpeechModuleTable::State;
using Failure = SpeechModuleTable::Failure;

// How the synthesizers made from now on behave.
enum class Service {
    works,       // speaks and stays speaking until told
    missing,     // in its error state from the start; say() tells nothing
    noSound,     // starts speaking, then fails at playback
};

// A synthesizer: once failed, it stays failed, as Qt TextToSpeech does.
class FakeSynthesizer : public QObject {
public:
    FakeSynthesizer(QObject* parent, std::function<void(State)> changed, Service service)
        : QObject(parent), changed(std::move(changed)), service(service),
          failure(service == Service::missing ? Failure::service : Failure::none)
    {
    }
    std::function<void(State)> changed;
    Service service;
    Failure failure;
    bool speaking = false;
};

struct FakeModule {
    Service service = Service::works;
    int made = 0;
    QList<FakeSynthesizer*> synthesizers;
};
FakeModule fake;

FakeSynthesizer& of(QObject* synthesizer)
{
    return *static_cast<FakeSynthesizer*>(synthesizer);
}

const SpeechModuleTable fakeTable{
    [](QObject* parent, std::function<void(State)> changed) -> QObject* {
        ++fake.made;
        auto* synthesizer = new FakeSynthesizer(parent, std::move(changed), fake.service);
        fake.synthesizers.append(synthesizer);
        return synthesizer;
    },
    [](QObject* synthesizer, const QString&, const QString&) {
        FakeSynthesizer& s = of(synthesizer);
        if (s.failure != Failure::none)
            return;
        s.speaking = true;
        s.changed(State::speaking);
        if (s.service == Service::noSound) {
            s.speaking = false;
            s.failure = Failure::sound;
            s.changed(State::failed);
        }
    },
    [](QObject* synthesizer) {
        FakeSynthesizer& s = of(synthesizer);
        if (std::exchange(s.speaking, false))
            s.changed(State::ended);
    },
    [](QObject* synthesizer) { return of(synthesizer).speaking; },
    [](QObject* synthesizer) { return of(synthesizer).failure; },
};

struct FailureRow {
    const char* name;
    Service first;   // the service at the first reading
    Service later;   // the service at the second reading
    QString firstReason;
    QString laterReason;  // empty: the second reading is spoken
};

void PrintTo(const FailureRow& row, std::ostream* out)
{
    *out << row.name;
}

const QString noService = QStringLiteral("无法朗读：没有可用的语音服务。请安装并启动 speech-dispatcher 后重试。");
const QString noSound = QStringLiteral("无法朗读：没有可用的音频输出设备。");

class ReadingAfterAFailure : public ::testing::TestWithParam<FailureRow> {
protected:
    void SetUp() override { fake = {}; }
    void TearDown() override { fake = {}; }
};

// Each failed reading ends and says why, the next reading gets a fresh
// synthesizer (so a service started meanwhile speaks it), and a missing sound
// device is named.
TEST_P(ReadingAfterAFailure, EachFailureIsToldAndTheNextReadingGetsAFreshSynthesizer)
{
    const FailureRow& row = GetParam();
    ReplySpeech speech([](QObject* parent) { return new QtSpeechEngine(&fakeTable, parent); });
    QStringList reasons;
    QObject::connect(&speech, &ReplySpeech::failed, [&](const QString& reason) { reasons.append(reason); });
    const Message message = Message::make(false, QStringLiteral("从前有座山。"));

    fake.service = row.first;
    speech.toggle(message);
    ASSERT_TRUE(pumpUntil([&] { return !reasons.isEmpty(); }, 5000));
    EXPECT_EQ(reasons, QStringList{row.firstReason});
    EXPECT_FALSE(speech.activeID());
    EXPECT_EQ(fake.made, 1);

    fake.service = row.later;
    speech.toggle(message);
    EXPECT_EQ(fake.made, 2) << "the failed synthesizer was used again";
    if (row.laterReason.isEmpty()) {
        QCoreApplication::processEvents();
        EXPECT_EQ(speech.activeID(), message.id);
        EXPECT_TRUE(fake.synthesizers.last()->speaking);
        EXPECT_EQ(reasons.size(), 1);
        speech.toggle(message);
        QCoreApplication::processEvents();
        EXPECT_FALSE(speech.activeID());
        EXPECT_FALSE(fake.synthesizers.last()->speaking);
    } else {
        ASSERT_TRUE(pumpUntil([&] { return reasons.size() == 2; }, 5000));
        EXPECT_EQ(reasons.last(), row.laterReason);
        EXPECT_FALSE(speech.activeID());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readings, ReadingAfterAFailure,
    ::testing::Values(FailureRow{"no_service_twice", Service::missing, Service::missing, noService, noService},
                      FailureRow{"no_service_then_started", Service::missing, Service::works, noService, {}},
                      FailureRow{"no_sound_twice", Service::noSound, Service::noSound, noSound, noSound},
                      FailureRow{"no_sound_then_plugged_in", Service::noSound, Service::works, noSound, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the module nothing is spoken, each time with the reason.
TEST(ReadingAfterAFailure, WithoutTheModuleEachReadingSaysSo)
{
    ReplySpeech speech([](QObject* parent) { return new QtSpeechEngine(nullptr, parent); });
    QStringList reasons;
    QObject::connect(&speech, &ReplySpeech::failed, [&](const QString& reason) { reasons.append(reason); });
    const Message message = Message::make(false, QStringLiteral("从前有座山。"));
    speech.toggle(message);
    ASSERT_TRUE(pumpUntil([&] { return reasons.size() == 1; }, 5000));
    speech.toggle(message);
    ASSERT_TRUE(pumpUntil([&] { return reasons.size() == 2; }, 5000));
    EXPECT_EQ(reasons, QStringList(2, QStringLiteral("无法朗读：语音组件未能载入。")));
    EXPECT_FALSE(speech.activeID());
}

}  // namespace
