// The close's states and events as a table: each row plays a series of events from a window that
// is open and checks the state it ends in and what the window is told to do at each event.
#include <QtTest>
#include <vector>

#include "ui/controller/CloseProtocol.h"

using ui::CloseProtocol;
using State = CloseProtocol::State;
using Event = CloseProtocol::Event;
using Action = CloseProtocol::Action;

struct Played {
    Event event;
    bool boxOpen;
    Action expected;
};
Q_DECLARE_METATYPE(std::vector<Played>)
Q_DECLARE_METATYPE(State)

class CloseProtocolTest : public QObject {
    Q_OBJECT
private slots:
    void Events_data();
    void Events();
};

void CloseProtocolTest::Events_data()
{
    QTest::addColumn<std::vector<Played>>("events");
    QTest::addColumn<State>("end");
    constexpr bool box = true;
    constexpr bool noBox = false;
    const Played click{Event::CloseAsked, noBox, Action::StartEndOfSession};
    const Played ended{Event::EndOfSessionEnded, noBox, Action::Finish};
    const Played timeUp{Event::TimeUp, noBox, Action::GiveUp};
    const Played closesNow{Event::CloseAsked, noBox, Action::Accept};

    // The click, and the close that the finish asks for. Whether an operation ran at the click
    // (end of session waits behind it) and whether end of session failed (its failure is the
    // window's to report) make no difference here.
    QTest::newRow("click, end of session done or failed")
        << std::vector{click, ended, closesNow} << State::Closed;
    QTest::newRow("end of session timed out, settings saved")
        << std::vector{click, timeUp, Played{Event::SettingsSaved, noBox, Action::Finish},
                       closesNow}
        << State::Closed;
    QTest::newRow("end of session timed out, settings hang past the last moment")
        << std::vector{click, timeUp, Played{Event::LastMoment, noBox, Action::Finish}, closesNow}
        << State::Closed;
    QTest::newRow("end of session ends late, after giving up")
        << std::vector{click, timeUp, Played{Event::EndOfSessionEnded, noBox, Action::None}}
        << State::Saving;
    QTest::newRow("clicked twice")
        << std::vector{click, Played{Event::CloseAsked, noBox, Action::None}, ended, closesNow}
        << State::Closed;
    QTest::newRow("clicked while a box is open")
        << std::vector{Played{Event::CloseAsked, box, Action::StartEndOfSession}, ended}
        << State::Closed;
    QTest::newRow("time up while a box is open: given up when it closes")
        << std::vector{click, Played{Event::TimeUp, box, Action::None},
                       Played{Event::LastMoment, box, Action::None},
                       Played{Event::BoxClosed, noBox, Action::GiveUp},
                       Played{Event::SettingsSaved, noBox, Action::Finish}}
        << State::Closed;
    QTest::newRow("time up while a box is open, end of session ends meanwhile")
        << std::vector{click, Played{Event::TimeUp, box, Action::None}, ended} << State::Closed;
    QTest::newRow("a box closes while no close runs")
        << std::vector{Played{Event::BoxClosed, noBox, Action::None}} << State::Open;
    QTest::newRow("stray clocks before any click")
        << std::vector{Played{Event::TimeUp, noBox, Action::None},
                       Played{Event::LastMoment, noBox, Action::None},
                       Played{Event::SettingsSaved, noBox, Action::None}}
        << State::Open;
    QTest::newRow("log-off while open: closes without end of session")
        << std::vector{Played{Event::SystemQuit, noBox, Action::None}, closesNow} << State::LogOff;
    QTest::newRow("log-off while closing")
        << std::vector{click, Played{Event::SystemQuit, noBox, Action::None}, closesNow}
        << State::LogOff;
}

void CloseProtocolTest::Events()
{
    QFETCH(std::vector<Played>, events);
    QFETCH(State, end);
    CloseProtocol protocol;
    QVERIFY(!protocol.Closing());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Played& played = events[i];
        QCOMPARE(protocol.On(played.event, played.boxOpen), played.expected);
    }
    QCOMPARE(protocol.Now(), end);
    QCOMPARE(protocol.Closing(), end != State::Open);
}

QTEST_APPLESS_MAIN(CloseProtocolTest)
#include "CloseProtocolTest.moc"
