/*
 * Runs the faultfs program as a child process over a fresh temporary folder and steers it through
 * its control socket. The constructor makes the folders, forks, and polls until the mount shows up
 * in the mount table and answers a ping; Stop takes it all down again. The fault methods build
 * command lines for Command, which turns an error reply into an exception; Number reads replies
 * that are counts. No fault state is held here: it lives in the child.
 */
#include "FaultFs.h"

#include "ControlClient.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace faultfs {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPoll{5};

// Whether a fault file system is mounted at `folder` in this process's view of the mounts.
bool Mounted(const std::filesystem::path& folder)
{
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        // The optional fields before " - " vary in number, so the type is looked up behind the
        // separator. The 13 characters compared include the blank after the type, so a longer type
        // name does not match.
        const std::size_t separator = line.find(" - ");
        if (point == folder.string() && separator != std::string::npos &&
            line.compare(separator + 3, 13, "fuse.faultfs ") == 0)
            return true;
    }
    return false;
}

// The control commands take one word per name.
const std::string& Word(const std::string& name)
{
    // Blanks would split the name into extra words, and an empty one would vanish: Clear("") would
    // send "clear ", which takes off every fault.
    if (name.empty() || name.find_first_of(" \t\r\n") != std::string::npos)
        throw std::invalid_argument("fault file system: a name without blanks, not \"" + name +
                                    "\"");
    return name;
}

}  // namespace

std::string FaultFs::Unavailable()
{
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        return "FUSE is not available here: no usable /dev/fuse";
    if (geteuid() != 0)
        return "the fault file system needs root (other users' processes use it too)";
    if (access(FAULTFS_PROGRAM, X_OK) != 0)
        return "the faultfs program is missing: " FAULTFS_PROGRAM;
    return "";
}

FaultFs::FaultFs()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korvel-faultfs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    top_ = std::filesystem::canonical(pattern);  // as the mount table spells it
    real_ = top_ / "real";
    mount_ = top_ / "mount";
    socket_ = (top_ / "control").string();
    // Other users may pass through to the mount, as the tests with two users need.
    chmod(top_.c_str(), 0711);
    for (const auto& folder : {real_, mount_}) {
        std::filesystem::create_directory(folder);
        chmod(folder.c_str(), 0755);
    }

    const std::vector<std::string> args = {FAULTFS_PROGRAM, real_.string(), mount_.string(),
                                           socket_};
    // Built before the fork: in a process with other threads, the child should not allocate memory
    // before execv.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Should the test process die without its destructors, the file system stops too.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect, and then no signal would come; a
        // changed parent id shows this.
        if (getppid() != parent) _exit(127);
        execv(argv[0], argv.data());
        // _exit, not exit, keeps the child from running the test process's exit handlers and
        // flushing its copied buffers.
        _exit(127);
    }

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is already reaped, so Stop must not signal or wait for this pid. Stop is
            // called by hand here since a constructor that throws gets no destructor call.
            pid_ = -1;
            Stop();
            throw std::runtime_error("faultfs ended before it mounted (status " +
                                     std::to_string(status) + ")");
        }
        if (Mounted(mount_)) {
            try {
                // A ping that fails, as when the control socket does not accept yet, just means
                // another round until the deadline.
                if (Command("ping") == "ok") return;
            } catch (const std::runtime_error&) {
            }
        }
        if (Clock::now() > deadline) {
            Stop();
            throw std::runtime_error("faultfs did not mount within a minute");
        }
        std::this_thread::sleep_for(kPoll);
    }
}

FaultFs::~FaultFs() { Stop(); }

// Lets stalled operations go, detaches the mount (also while files in it are open), ends the
// file system and removes the folder.
void FaultFs::Stop()
{
    if (pid_ > 0) {
        try {
            // Goes first, while the child still answers; a child that cannot is ended below all
            // the same, and a destructor must not throw.
            Command("clear");
        } catch (const std::exception&) {
        }
        umount2(mount_.c_str(), MNT_DETACH);
        kill(pid_, SIGTERM);
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        // 0 means still running; a reaped child or an error from waitpid ends the loop.
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(kPoll);
        }
        pid_ = -1;
    }
    if (Mounted(mount_)) umount2(mount_.c_str(), MNT_DETACH);
    if (Mounted(mount_)) return;  // never remove what lies behind a mount
    std::error_code ignored;
    std::filesystem::remove_all(top_, ignored);
}

std::string FaultFs::Command(std::string_view command) const
{
    std::string reply = SendControl(socket_, command);
    if (reply.rfind("error", 0) == 0)
        throw std::runtime_error("fault file system: \"" + std::string(command) + "\": " + reply);
    return reply;
}

std::uint64_t FaultFs::Number(std::string_view command) const
{
    return std::stoull(Command(command));
}

void FaultFs::Stall(const std::string& name, std::optional<std::chrono::milliseconds> each)
{
    // An `each` of 0 is sent as a time and refused by Faults::Stall; only no value at all means
    // until released.
    Command("stall " + Word(name) + (each ? " " + std::to_string(each->count()) : ""));
}

void FaultFs::StallOnly(FaultOp op, const std::string& name)
{
    Command("stall-op " + std::string(FaultOpName(op)) + " " + Word(name));
}

void FaultFs::Release(const std::string& name) { Command("release " + Word(name)); }

int FaultFs::Waiting(const std::string& name) const
{
    return static_cast<int>(Number("waiting " + Word(name)));
}

bool FaultFs::AwaitStalled(const std::string& name, int count,
                           std::chrono::milliseconds deadline) const
{
    const Clock::time_point end = Clock::now() + deadline;
    // Asks before looking at the clock, so even a deadline of 0 gets one check.
    while (Waiting(name) < count) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

void FaultFs::Fail(FaultOp op, const std::string& name, int error,
                   std::optional<std::chrono::milliseconds> lasting)
{
    // Errors cross the socket by name, not by number, so one without a name is refused before
    // anything is sent.
    const std::string_view errorName = NameOfError(error);
    if (errorName.empty())
        throw std::invalid_argument("fault file system: no name for error " +
                                    std::to_string(error));
    Command("fail " + std::string(FaultOpName(op)) + " " + Word(name) + " " +
            std::string(errorName) + (lasting ? " " + std::to_string(lasting->count()) : ""));
}

void FaultFs::Short(FaultOp op, const std::string& name, std::size_t bytes)
{
    Command("short " + std::string(FaultOpName(op)) + " " + Word(name) + " " +
            std::to_string(bytes));
}

void FaultFs::Lag(const std::string& name, std::size_t bytes)
{
    Command("lag " + Word(name) + " " + std::to_string(bytes));
}

std::uint64_t FaultFs::Hits(const std::string& name) const { return Number("hits " + Word(name)); }

std::uint64_t FaultFs::CallsFrom(long threadId) const
{
    return Number("calls-from " + std::to_string(threadId));
}

void FaultFs::Clear(const std::string& name) { Command("clear " + Word(name)); }

void FaultFs::ClearAll() { Command("clear"); }

}  // namespace faultfs
