// Find in the history. The core: a word that occurs only at the end of a 64 MiB history, found
// ignoring case, against a bare memmem of the same word over the same bytes (the physical limit
// of reading them once), in Latin and in Cyrillic. The window: a keystroke in the find field with
// a 10 MiB history, the find and the repaint it brings, against one frame of 60 Hz (16.7 ms of
// the thread's CPU time, spun in the same run): typing never holds the window longer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <ctime>
#include <cstring>
#include <string>

#include "BenchWindow.h"
#include "RatioTable.h"
#include "Unit1.h"
#include "text/CaseFoldSearch.h"
#include "ui/find/FindField.h"
#include "ui/history/HistoryView.h"

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// The history with the word once, in its last line, as someone typed it.
std::string HistoryEndingWith(std::size_t bytes, const std::string& word)
{
    std::string text = bench::ChatLines(bytes - 64);
    text += "Vera:  " + word + "\r\n";
    return text;
}

// The words as they stand in the history, and as the user types them.
const std::string kLatin = "Zebrafish";
const std::string kLatinTyped = "zEBRAFISH";
const std::string kCyrillic = "\xc7\xe0\xf1\xe5\xe4\xe0\xed\xe8\xe5";       // Заседание
const std::string kCyrillicTyped = "\xe7\xc0\xd1\xc5\xc4\xc0\xcd\xc8\xc5";  // зАСЕДАНИЕ

const std::string& Word(benchmark::State& state)
{
    return state.range(0) == 0 ? kLatin : kCyrillic;
}
const std::string& Typed(benchmark::State& state)
{
    return state.range(0) == 0 ? kLatinTyped : kCyrillicTyped;
}

void BareMemmem(benchmark::State& state)
{
    const std::string text = HistoryEndingWith(64 * kMiB, Word(state));
    const std::string& word = Word(state);
    for (auto _ : state) {
        const void* found = memmem(text.data(), text.size(), word.data(), word.size());
        benchmark::DoNotOptimize(found);
        if (found == nullptr) state.SkipWithError("memmem found nothing");
    }
}

void CaseFoldFind(benchmark::State& state)
{
    const std::string text = HistoryEndingWith(64 * kMiB, Word(state));
    const text::CaseFoldSearch search(Typed(state));
    const std::size_t expected = text.size() - Word(state).size() - 2;
    for (auto _ : state) {
        const std::size_t found = search.FindFrom(text, 0);
        benchmark::DoNotOptimize(found);
        if (found != expected) state.SkipWithError("the word was not found at the end");
    }
}

// One frame of 60 Hz of this thread's CPU time.
void OneFrame(benchmark::State& state)
{
    const auto cpu = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e9 + now.tv_nsec;
    };
    for (auto _ : state) {
        const double start = cpu();
        while (cpu() - start < 1e9 / 60) {
        }
    }
}

// A key typed into the open find field, then the window draws what it changed. Argument: 0, the
// typed text is found nowhere (the whole history is searched, around from the caret); 1, it is
// the last line's word, found after all the rest of the history.
void FindKeystroke(benchmark::State& state)
{
    bench::BenchWindow window;
    window.Folder().Write("share/QLX_file.txt", HistoryEndingWith(10 * kMiB, kLatin));
    window.StartSession();
    TForm1& form = window.Form();
    form.History->ShowFromStart();
    form.Find->Open();
    QApplication::processEvents();
    const bool found = state.range(0) == 1;
    const QString prefix = found ? QStringLiteral("zebrafis") : QStringLiteral("zebrafiq");
    const QString last = found ? QStringLiteral("h") : QStringLiteral("q");
    const auto press = [&](int key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(form.Find, &event);
        QApplication::processEvents();
    };
    for (auto _ : state) {
        state.PauseTiming();
        form.Find->setText(prefix);
        form.History->ShowFromStart();
        form.Find->Close();
        form.Find->Open();
        QApplication::processEvents();
        state.ResumeTiming();
        press(Qt::Key_unknown, last);
        if (found != form.History->HasSelection()) {
            state.SkipWithError("the keystroke did not find what it should");
            break;
        }
    }
}

BENCHMARK(BareMemmem)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CaseFoldFind)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OneFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(FindKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    bench::StartOffscreenApplication(argc, argv);
    using bench::Ratio;
    const std::vector<Ratio> ratios{
        {"find ignoring case at the end of 64 MiB / memmem, Latin", "CaseFoldFind/0",
         "BareMemmem/0", "<= 5", 5},
        {"find ignoring case at the end of 64 MiB / memmem, Cyrillic", "CaseFoldFind/1",
         "BareMemmem/1", "<= 5", 5},
        {"keystroke in the find field, 10 MiB, not found / frame", "FindKeystroke/0", "OneFrame",
         "<= 1", 1},
        {"keystroke in the find field, 10 MiB, found at the end / frame", "FindKeystroke/1",
         "OneFrame", "<= 1", 1},
    };
    return bench::RunWithRatios(argc, argv, ratios);
}
