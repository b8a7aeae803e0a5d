// The fault file system: mounts REAL_FOLDER at MOUNT_POINT and takes commands on CONTROL_SOCKET
// (README.md). It stays in the foreground until it gets SIGTERM, SIGINT or SIGHUP, or until the
// mount is taken away; then it lets every stalled operation go, unmounts and ends.
//
//   faultfs REAL_FOLDER MOUNT_POINT CONTROL_SOCKET [-d]
//   faultfs ctl CONTROL_SOCKET COMMAND...
#include "ControlClient.h"
#include "ControlServer.h"
#include "Passthrough.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kUsage[] = "usage: faultfs REAL_FOLDER MOUNT_POINT CONTROL_SOCKET [-d]\n"
                      "       faultfs ctl CONTROL_SOCKET COMMAND...\n";

int Control(int argc, char** argv)
{
    std::string command;
    for (int i = 3; i < argc; ++i) command += (i > 3 ? " " : "") + std::string(argv[i]);
    try {
        const std::string reply = faultfs::SendControl(argv[2], command);
        std::printf("%s\n", reply.c_str());
        return reply.rfind("error", 0) == 0 ? 1 : 0;
    } catch (const std::runtime_error& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 2;
    }
}

faultfs::Faults faults;
fuse* mounted = nullptr;
std::once_flag stopping;

// Stalled operations are let go first: their threads must not hold the process up. The mount is
// detached even while files in it are open; what is still waiting on the file system then
// fails, as when a share goes away.
[[noreturn]] void Stop(int status)
{
    std::call_once(stopping, [status] {
        faults.ReleaseAll();
        fuse_unmount(mounted);
        std::fflush(nullptr);
        _exit(status);
    });
    for (;;) pause();  // the other caller ends the process
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "ctl") return Control(argc, argv);
    if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "-d")) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string mountPoint = argv[2];
    const int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        std::perror(argv[1]);
        return 1;
    }

    // The signals that end the file system go to one thread that waits for them, never to a
    // thread in the middle of an operation.
    sigset_t endings;
    sigemptyset(&endings);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&endings, signal);
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);
    signal(SIGPIPE, SIG_IGN);

    if (const std::string error = faultfs::ServeControl(argv[3], faults); !error.empty()) {
        std::fprintf(stderr, "faultfs: %s\n", error.c_str());
        return 1;
    }
    // Modes arrive with the caller's umask already applied; ours must take nothing more away.
    umask(0);

    std::string options = "fsname=faultfs,subtype=faultfs,default_permissions";
    if (geteuid() == 0) options += ",allow_other";  // other users' processes may use it too
    std::vector<const char*> arguments = {"faultfs", "-o", options.c_str()};
    if (argc == 5) arguments.push_back("-d");
    fuse_args args =
        FUSE_ARGS_INIT(static_cast<int>(arguments.size()), const_cast<char**>(arguments.data()));
    const fuse_operations ops = faultfs::PassthroughOperations(root, faults);
    mounted = fuse_new(&args, &ops, sizeof ops, nullptr);
    if (!mounted || fuse_mount(mounted, mountPoint.c_str()) != 0) {
        std::fprintf(stderr, "faultfs: cannot mount at %s\n", mountPoint.c_str());
        return 1;
    }

    std::thread([endings] {
        int signal = 0;
        sigwait(&endings, &signal);
        Stop(0);
    }).detach();

    // Every stalled operation holds a thread: allow many, so the rest of the mount goes on.
    fuse_loop_config* loop = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(loop, 256);
    fuse_loop_cfg_set_idle_threads(loop, 4);
    const int result = fuse_loop_mt(mounted, loop);
    Stop(result == 0 ? 0 : 1);
}
