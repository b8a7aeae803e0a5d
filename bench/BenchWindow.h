#pragma once
// The program's main window for the benchmarks: on the offscreen platform, shown, with a settings
// file that points it at a history folder of its own and an idle timer, so that the benchmark
// runs each tick itself through the window's handler. An error box would stop the benchmark, so
// failures are recorded instead.
#include <memory>
#include <string>

#include "BenchFiles.h"

class TForm1;

namespace bench {

// Makes a QApplication on the offscreen platform (unless another one is asked for) for the
// rest of the process; it is never destroyed.
void StartOffscreenApplication(int& argc, char** argv);

class BenchWindow {
public:
    BenchWindow();
    ~BenchWindow();

    // Runs the refresh tick as the timer would, then lets the window draw what it was told to.
    void Tick();
    // Starts a session as "принять" does (the timer stays idle: the period is 0).
    void StartSession();
    // The last failure the window would have shown, or empty.
    const std::string& Failure() const;

    std::string HistoryFile() const { return folder_.File("share/QLX_file.txt"); }
    const BenchFolder& Folder() const { return folder_; }
    TForm1& Form() { return *form_; }

private:
    BenchFolder folder_;
    std::unique_ptr<TForm1> form_;
};

}  // namespace bench
