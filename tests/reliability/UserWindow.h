#pragma once
// One user's window as plain state (Participant.h) in a process of its own, run under a user and
// group ids of the test's choosing, with the usual umask 022: for folders that several users
// share. The test sends it one command at a time and waits for the answer, so it sets the order
// in which the users act. Needs root to take the ids.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/Participant.h"

class UserWindow {
public:
    struct Identity {
        uid_t uid;
        gid_t gid;
        std::vector<gid_t> groups;  // supplementary groups
    };

    UserWindow(const Identity& who, const std::string& folder, const std::string& name,
               const std::string& programDir)
    {
        int commands[2], answers[2];
        if (pipe(commands) != 0 || pipe(answers) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(commands[1]);
            close(answers[0]);
            _exit(Serve(who, folder, name, programDir, commands[0], answers[1]));
        }
        close(commands[0]);
        close(answers[1]);
        to_ = commands[1];
        from_ = answers[0];
    }
    ~UserWindow()
    {
        if (to_ >= 0) close(to_);  // the window's process ends at the end of its input
        if (from_ >= 0) close(from_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    UserWindow(const UserWindow&) = delete;
    UserWindow& operator=(const UserWindow&) = delete;

    // "clear", "start", "refresh", "end", "send TEXT": the failure message, "" when it succeeded.
    // "history": the window's history text. "no window" when the process is not there.
    std::string Do(const std::string& command)
    {
        if (!Put(to_, command)) return "no window";
        std::string answer;
        return Get(from_, answer) ? answer : "no window";
    }

private:
    static int Serve(const Identity& who, const std::string& folder, const std::string& name,
                     const std::string& programDir, int in, int out)
    {
        if (setgroups(who.groups.size(), who.groups.data()) != 0 ||
            setresgid(who.gid, who.gid, who.gid) != 0 || setresuid(who.uid, who.uid, who.uid) != 0)
            return 100;
        umask(022);
        Participant window(folder, name, programDir);
        window.chat.StartUp([] {});
        for (std::string command; Get(in, command);) {
            std::string answer;
            if (command == "clear")
                answer = window.Run(&chat::Chat::ClearSteps);
            else if (command == "start")
                answer = window.Run(&chat::Chat::StartSessionSteps);
            else if (command == "refresh")
                answer = window.Run(&chat::Chat::RefreshSteps);
            else if (command == "end")
                answer = window.Run(&chat::Chat::EndSessionSteps);
            else if (command.rfind("send ", 0) == 0)
                answer = window.Say(command.substr(5));
            else if (command == "history")
                answer = window.chat.History();
            else
                answer = "unknown command " + command;
            if (!Put(out, answer)) break;
        }
        return 0;
    }

    static bool Put(int fd, const std::string& text)
    {
        const auto size = static_cast<std::uint32_t>(text.size());
        return write(fd, &size, sizeof size) == sizeof size &&
               write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    static bool Get(int fd, std::string& text)
    {
        std::uint32_t size = 0;
        if (read(fd, &size, sizeof size) != sizeof size) return false;
        text.assign(size, '\0');
        for (std::size_t got = 0; got < size;) {
            const ssize_t n = read(fd, text.data() + got, size - got);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
};
