// Two servers that misbehave, in the kernel clients' rig (tests/kernelshares/slowserver.sh):
//
// - one that answers every request late: two computers, a kernel SMB mount each, reach Samba
//   through a relay that holds every chunk 50 ms each way (delay_relay). A send is timed alone
//   first; then two senders and a refresher on each computer chat, a line every 0.2 s each (more
//   than the slow link carries: the Enters queue up, as in a window). Every line must land once
//   and in its sender's order, none torn, and each refresher's last tick must show the file as
//   the server has it. A busy send is tried again as the window does (window_sender); the sends
//   that window would have given up with a box after its 10 s are counted and printed, not
//   failed: their texts come back and are sent again. The same runs on the undelayed mounts
//   first, and the send times are printed side by side.
//   KORVEL_SLOW_A / KORVEL_SLOW_B name the delayed computers' folders, KORVEL_QUICK_A /
//   KORVEL_QUICK_B the undelayed ones', KORVEL_SLOW_SERVER / KORVEL_QUICK_SERVER the server's
//   folder behind each pair, KORVEL_SLOW_LINES the lines a sender (10).
//
// - one that refuses every lock for a while: a process on the server holds an exclusive
//   byte-range lock over the whole history file for KORVEL_LOCKS_REFUSED_SECONDS (60) while one
//   computer sends a line every 0.5 s and, on the other computer, a window's controller and file
//   worker (the real ones, the window's own side stood in for) take Enters and ticks. The sends
//   land in order once the lock goes, none lost; the window takes every Enter at once, shows that
//   it waits, turns its event loop throughout, reports the busy send once after its own bound with
//   the texts put back in order, and no tick adds a box. KORVEL_LOCKS_REFUSED_A and
//   KORVEL_LOCKS_REFUSED_B name the two computers' folders, KORVEL_SERVER_FOLDER the server's.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../core/Census.h"
#include "support/Files.h"
#include "support/Spawned.h"
#include "support/TempDir.h"
#include "ui/controller/ChatController.h"
#include "ui/filework/FileWorker.h"

namespace {

using Clock = std::chrono::steady_clock;

// The generous bound of every wait for a state: the guest's one processor runs everything.
constexpr std::chrono::minutes kDeadline{3};

int FromEnvironment(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

// Waits until `done` holds; false after kDeadline.
bool WaitFor(const std::function<bool()>& done)
{
    const Clock::time_point giveUp = Clock::now() + kDeadline;
    while (!done()) {
        if (Clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The figure after "KEY " in window_sender's report line of `name`.
double Figure(const std::string& report, const std::string& name, const std::string& key)
{
    const std::size_t line = report.find(name + ": sends ");
    if (line == std::string::npos) return -1;
    const std::size_t at = report.find(key + " ", line);
    return at == std::string::npos ? -1 : std::atof(report.c_str() + at + key.size() + 1);
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct ChatFigures {
    double median = 0;   // of the senders' medians, ms
    double longest = 0;  // of every send, ms
    int busy = 0;        // busy refusals, each tried again
    int givenUp = 0;     // sends the window would have given up with a box, sent again
};

// The median send of one sender alone on `folder`, a line every `period` ms, longer than a send
// takes there: what a send costs with nothing queued before it. In a folder of its own, made on
// the server, so that the chat after it begins with a file no client has seen yet.
double SendAlone(const std::string& label, const std::string& folder, const std::string& server,
                 int period)
{
    SCOPED_TRACE(label);
    std::filesystem::create_directory(server + "/alone");
    std::filesystem::permissions(server + "/alone", std::filesystem::perms::all);
    TempDir reports;
    Spawned alone({WINDOW_SENDER, folder + "/alone/", "alone", "5", std::to_string(period)},
                  reports.Slash() + "out", reports.Slash() + "report");
    EXPECT_EQ(alone.Wait(), 0) << ReadFile(reports.Slash() + "report");
    return Figure(ReadFile(reports.Slash() + "report"), "alone", "median");
}

// Two computers chat on `a` and `b` (the server's folder `server` behind them): two senders and a
// refresher each. Checks what the file holds and what the refreshers show; returns the figures.
ChatFigures TwoComputersChat(const std::string& label, const std::string& a, const std::string& b,
                             const std::string& server, int lines)
{
    SCOPED_TRACE(label);
    const std::string onServer = server + "/QLX_file.txt";
    std::ofstream(onServer, std::ios::binary | std::ios::trunc);
    TempDir reports;
    const auto fileOf = [&](const std::string& name) { return reports.Slash() + name; };

    ::setenv("HISTORY_WRITER_STOP", fileOf("stop").c_str(), 1);
    std::vector<Spawned> refreshers;
    for (const auto& [name, folder] : {std::pair{"ra", a}, std::pair{"rb", b}}) {
        ::setenv("HISTORY_WRITER_SHOWN", fileOf(std::string(name) + ".shown").c_str(), 1);
        refreshers.emplace_back(
            std::vector<std::string>{HISTORY_WRITER, folder + "/", name, "0", "refresh", "250"},
            fileOf(std::string(name) + ".out"), fileOf(std::string(name) + ".report"));
    }
    ::unsetenv("HISTORY_WRITER_SHOWN");
    ::unsetenv("HISTORY_WRITER_STOP");
    const bool ticking = WaitFor(
        [&] { return !Reported(fileOf("ra.out")).empty() && !Reported(fileOf("rb.out")).empty(); });

    const std::vector<std::string> senders{"a0", "a1", "b0", "b1"};
    std::vector<Spawned> sending;
    if (ticking)
        for (const std::string& name : senders)
            sending.emplace_back(std::vector<std::string>{WINDOW_SENDER,
                                                          (name[0] == 'a' ? a : b) + "/", name,
                                                          std::to_string(lines), "200"},
                                 fileOf(name + ".out"), fileOf(name + ".report"));
    int failed = 0;
    for (Spawned& process : sending) failed += process.Wait() != 0;
    std::ofstream(fileOf("stop")).put('\n');
    for (Spawned& process : refreshers) failed += process.Wait() != 0;

    std::string reported;
    for (const char* name : {"ra", "rb", "a0", "a1", "b0", "b1"})
        reported += ReadFile(fileOf(std::string(name) + ".report"));
    EXPECT_TRUE(ticking) << "the refreshers do not tick\n" << reported;
    EXPECT_EQ(failed, 0) << reported;

    const std::string file = ReadFile(onServer);
    const Census census = Count(file, senders);
    std::vector<int> all(lines);
    for (int i = 0; i < lines; ++i) all[i] = i;
    for (const std::string& name : senders) {
        const auto found = census.bySender.find(name);
        EXPECT_EQ(found == census.bySender.end() ? std::vector<int>{} : found->second, all)
            << "sender " << name << ": every line once, in the order it was sent";
    }
    EXPECT_TRUE(census.foreign.empty())
        << census.foreign.size() << " torn or foreign lines, the first: " << census.foreign[0];
    for (const char* name : {"ra", "rb"})
        EXPECT_EQ(ReadFile(fileOf(name + std::string(".shown"))), file)
            << "refresher " << name << ": its last tick does not show the file";

    ChatFigures figures;
    std::vector<double> medians;
    for (const std::string& name : senders) {
        medians.push_back(Figure(reported, name, "median"));
        figures.longest = std::max(figures.longest, Figure(reported, name, "longest"));
        figures.busy += static_cast<int>(Figure(reported, name, "busy"));
        figures.givenUp += static_cast<int>(Figure(reported, name, "up"));
    }
    figures.median = Median(medians);
    std::istringstream reportLines(reported);
    for (std::string line; std::getline(reportLines, line);)
        if (line.find(": sends ") != std::string::npos)
            std::printf("[ figures ] %s: %s\n", label.c_str(), line.c_str());
    std::printf("[ figures ] %s: 2 computers x 2 senders x %d lines every 0.2 s: median send "
                "%.1f ms, longest %.1f ms, %d busy refusals tried again, %d sends past the "
                "window's 10 s (a box each, sent again); %zu torn lines\n",
                label.c_str(), lines, figures.median, figures.longest, figures.busy,
                figures.givenUp, census.foreign.size());
    return figures;
}

}  // namespace

TEST(SlowServer, TwoComputersChatThroughALinkThatHoldsEveryChunk)
{
    const char* slowA = std::getenv("KORVEL_SLOW_A");
    const char* slowB = std::getenv("KORVEL_SLOW_B");
    const char* slowServer = std::getenv("KORVEL_SLOW_SERVER");
    const char* quickA = std::getenv("KORVEL_QUICK_A");
    const char* quickB = std::getenv("KORVEL_QUICK_B");
    const char* quickServer = std::getenv("KORVEL_QUICK_SERVER");
    if (!slowA || !slowB || !slowServer || !quickA || !quickB || !quickServer)
        GTEST_SKIP() << "runs in the kernel clients' rig: tests/kernelshares/run.sh";
    const int lines = FromEnvironment("KORVEL_SLOW_LINES", 10);
    const double quickAlone = SendAlone("undelayed, alone", quickA, quickServer, 500);
    const double slowAlone = SendAlone("50 ms each way, alone", slowA, slowServer, 5000);
    std::printf("[ figures ] a send alone, the median of 5 (nothing queued): %.1f ms undelayed, "
                "%.1f ms with 50 ms each way\n",
                quickAlone, slowAlone);
    const ChatFigures quick = TwoComputersChat("undelayed", quickA, quickB, quickServer, lines);
    const ChatFigures slow = TwoComputersChat("50 ms each way", slowA, slowB, slowServer, lines);
    std::printf("[ figures ] median send with 50 ms each way / undelayed: %.1f x; longest send "
                "%.1f ms against %.1f ms\n",
                quick.median > 0 ? slow.median / quick.median : 0, slow.longest, quick.longest);
}

namespace {

// The window's side as the controller sees it: an input line the user types into, and what the
// controller showed.
class TypingWindow : public ui::ChatController::Window {
public:
    chat::MainFields fields;
    QString line;  // the input line
    QStringList boxes;
    bool waitingShown = false;
    int waitingTimes = 0;

    chat::MainFields Typed() const override
    {
        chat::MainFields typed = fields;
        typed.Edit = line.toStdString();
        return typed;
    }
    QString TakeMessage() override { return std::exchange(line, QString()); }
    void PutBack(const QString& text) override { line = text + line; }
    void ShowAll(const chat::MainFields&, const std::string&) override {}
    void ShowChanges(const chat::MainFields&, const std::string&, const chat::HistoryChange&,
                     bool) override
    {
    }
    void ShowWaiting(bool waiting) override
    {
        waitingTimes += waiting && !waitingShown;
        waitingShown = waiting;
    }
    void ShowErrorBox(const std::string& message) override
    {
        boxes.append(QString::fromStdString(message));
    }
    void ShowFirstRunMessage() override {}
    void CloseNow() override {}
};

// A file descriptor closed on every path out of the test: what it locks goes with it.
struct Held {
    explicit Held(int descriptor) : fd(descriptor) {}
    ~Held()
    {
        if (fd >= 0) ::close(fd);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void Close()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fd;
};

// Runs the window's event loop until `done` holds; false after kDeadline.
bool LoopUntil(const std::function<bool()>& done)
{
    const Clock::time_point giveUp = Clock::now() + kDeadline;
    while (!done()) {
        if (Clock::now() > giveUp) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace

TEST(LocksRefused, SendsWaitOutALockHeldForAMinuteAndTheWindowAnswers)
{
    const char* a = std::getenv("KORVEL_LOCKS_REFUSED_A");
    const char* b = std::getenv("KORVEL_LOCKS_REFUSED_B");
    const char* server = std::getenv("KORVEL_SERVER_FOLDER");
    if (!a || !b || !server) GTEST_SKIP() << "runs in the kernel clients' rig: tests/kernelshares";
    const std::chrono::seconds heldFor(FromEnvironment("KORVEL_LOCKS_REFUSED_SECONDS", 60));
    const std::string onServer = std::string(server) + "/QLX_file.txt";
    std::ofstream(onServer, std::ios::binary | std::ios::trunc) << "{ first }\r\n";
    TempDir reports;
    const auto fileOf = [&](const std::string& name) { return reports.Slash() + name; };

    int argc = 1;
    char program[] = "slowserver_tests";
    char* argv[] = {program, nullptr};
    QCoreApplication application(argc, argv);
    TypingWindow window;
    window.fields.Path = std::string(b) + "/";
    window.fields.Name = "w";
    ui::ChatController controller(
        settings::Settings("/nonexistent/", "/nonexistent/"),
        [] {
            return chat::Stamp{"0:00:00", "01.01.2000"};
        },
        window);
    const ui::FileWorker& work = controller.FileWork();
    controller.Tick();
    ASSERT_TRUE(LoopUntil([&] { return work.Ended() == 1; }));
    ASSERT_TRUE(window.boxes.isEmpty()) << window.boxes.join(QLatin1Char('\n')).toStdString();

    // The lock, taken on the server's own file system, where Samba takes the clients' locks too.
    Held held(::open(onServer.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_GE(held.fd, 0) << std::strerror(errno);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held.fd, F_SETLK, &whole), 0) << std::strerror(errno);
    const Clock::time_point heldSince = Clock::now();
    // The server refuses the clients' locks meanwhile: one computer's mount asks for one.
    Held probe(::open((std::string(a) + "/QLX_file.txt").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_GE(probe.fd, 0) << std::strerror(errno);
    struct flock asked {};
    asked.l_type = F_WRLCK;
    asked.l_whence = SEEK_SET;
    asked.l_len = 1;
    const bool refused = ::fcntl(probe.fd, F_SETLK, &asked) != 0;
    const int refusal = errno;
    probe.Close();
    ASSERT_TRUE(refused) << "the server gave a lock on the held file";
    std::printf("[ figures ] the server refuses a client's lock on the held file: %s\n",
                std::strerror(refusal));

    // One computer sends a line every 0.5 s, through the hold and 5 s past it, never giving up.
    const int lines = static_cast<int>(heldFor.count()) * 2 + 10;
    ::setenv("WINDOW_SENDER_GIVE_UP_MS", "0", 1);
    Spawned sender({WINDOW_SENDER, std::string(a) + "/", "s0", std::to_string(lines), "500"},
                   fileOf("s0.out"), fileOf("s0.report"));
    ::unsetenv("WINDOW_SENDER_GIVE_UP_MS");

    // On the other, the user presses Enter every 0.5 s until the box comes, the timer ticks at
    // 250 ms throughout, and a beat every 50 ms shows the event loop turning.
    int beats = 0;
    qint64 longestGap = 0;
    QElapsedTimer sinceBeat;
    sinceBeat.start();
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        ++beats;
        longestGap = std::max(longestGap, sinceBeat.restart());
    });
    beat.start(50);
    QStringList entered;
    int enteredAtOnce = 0;
    int beatsAtEnter = 0;
    int enterWithoutBeat = 0;
    QTimer enter;
    QObject::connect(&enter, &QTimer::timeout, [&] {
        if (!window.boxes.isEmpty()) return;
        const QString text = QStringLiteral("w%1").arg(entered.size());
        entered.append(text);
        window.line += text;
        const std::uint64_t queued = work.Queued();
        controller.Send();
        enteredAtOnce += work.Queued() == queued + 1 && window.line.isEmpty();
        enterWithoutBeat += entered.size() > 1 && beats == beatsAtEnter;
        beatsAtEnter = beats;
    });
    enter.start(500);
    int ticks = 0;
    int ticksQueuedWhileBusy = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const bool busy = work.Busy();
        const std::uint64_t queued = work.Queued();
        controller.Tick();
        ++ticks;
        ticksQueuedWhileBusy += busy && work.Queued() != queued;
    });
    tick.start(250);

    const bool boxCame = LoopUntil([&] { return !window.boxes.isEmpty(); });
    const bool shownWaitingOnce = window.waitingTimes == 1;
    while (Clock::now() - heldSince < heldFor)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::size_t sentWhileHeld = Reported(fileOf("s0.out")).size();
    const int boxesWhileHeld = static_cast<int>(window.boxes.size());
    enter.stop();
    held.Close();  // the lock goes

    // The user sends what came back to the input line; the sender drains its queue.
    const std::string putBackLine = window.line.toStdString();
    const std::uint64_t ended = work.Ended();
    LoopUntil([&] { return !work.Busy(); });
    controller.Send();
    const bool resent = LoopUntil([&] { return work.Ended() >= ended + 1 && !work.Busy(); });
    const bool senderEnded = LoopUntil([&] { return sender.Ended(); });
    tick.stop();
    beat.stop();

    const std::string report = ReadFile(fileOf("s0.report"));
    const std::string file = ReadFile(onServer);
    const Census census = Count(file, {"s0"});
    std::vector<int> all(lines);
    for (int i = 0; i < lines; ++i) all[i] = i;
    const auto s0 = census.bySender.find("s0");
    const std::vector<std::string>& foreign = census.foreign;
    const int windowLines =
        static_cast<int>(std::count(foreign.begin(), foreign.end(), "w:  " + putBackLine));
    std::printf("[ figures ] a lock held %lld s on the server: the sender's lines written while "
                "it was held %zu, in the file %zu of %d; %s\n",
                static_cast<long long>(heldFor.count()), sentWhileHeld,
                s0 == census.bySender.end() ? 0 : s0->second.size(), lines, report.c_str());
    std::printf("[ figures ] the window meanwhile: %lld Enters taken at once of %lld, %d ticks "
                "(%d queued while busy), boxes %d, the longest turn of its event loop %lld ms\n",
                static_cast<long long>(enteredAtOnce), static_cast<long long>(entered.size()),
                ticks, ticksQueuedWhileBusy, boxesWhileHeld, static_cast<long long>(longestGap));

    // The sender: refused as busy while the lock was held, nothing written then, every line once
    // and in order afterwards.
    ASSERT_TRUE(senderEnded) << report;
    EXPECT_EQ(sender.ExitCode(), 0) << report;
    EXPECT_EQ(sentWhileHeld, 0u) << "lines written while the server refused every lock";
    EXPECT_GT(Figure(report, "s0", "busy"), 0) << report;
    EXPECT_EQ(s0 == census.bySender.end() ? std::vector<int>{} : s0->second, all);
    // The window: every Enter taken at once, the wait shown, the loop turning between Enters, no
    // tick queued behind the waiting send, one box, a busy one, with every text back in order;
    // sent again once the lock has gone.
    ASSERT_TRUE(boxCame) << "no box while every send was refused";
    EXPECT_GE(entered.size(), 2);
    EXPECT_EQ(enteredAtOnce, static_cast<int>(entered.size()));
    EXPECT_TRUE(shownWaitingOnce) << "shown waiting " << window.waitingTimes << " times";
    EXPECT_EQ(enterWithoutBeat, 0);
    EXPECT_EQ(ticksQueuedWhileBusy, 0);
    EXPECT_EQ(boxesWhileHeld, 1) << window.boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(window.boxes[0].endsWith(QStringLiteral("Device or resource busy")))
        << window.boxes[0].toStdString();
    EXPECT_EQ(putBackLine, entered.join(QLatin1Char(' ')).toStdString());
    EXPECT_TRUE(resent);
    EXPECT_EQ(window.boxes.size(), 1) << window.boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(windowLines, 1) << file;
    EXPECT_EQ(static_cast<int>(foreign.size()), 2) << "the first line and the window's only";
}
