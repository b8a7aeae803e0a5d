/*
 * Starts a child process on construction and keeps its process handle, which is the state the
 * waiting and killing methods turn on: non-null means the end has not been collected yet. Wait,
 * Ended and Kill all go through Reap, which stores the exit code and closes the handle, so calling
 * them again is harmless. Output reads the file by name and does not wait, so call Wait first to
 * get all the lines.
 */
#pragma once
// Spawned.h for Windows (the build puts this folder first): a helper program started as a
// separate process through CreateProcess, its stdout and, when a file is given, its stderr into
// files; "/dev/null" stands for no file, as on Linux. A process left behind by a failed test is
// ended.
#include <windows.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class Spawned {
public:
    Spawned(const std::vector<std::string>& args, const std::string& outFile,
            const std::string& errFile = "")
        : outFile_(outFile)
    {
        std::wstring command;
        for (const std::string& arg : args) command += (command.empty() ? L"" : L" ") + Quoted(arg);
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
        const HANDLE out = Create(outFile, inherited);
        const HANDLE err =
            errFile.empty() ? ::GetStdHandle(STD_ERROR_HANDLE) : Create(errFile, inherited);
        STARTUPINFOW start = {};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        start.hStdOutput = out;
        start.hStdError = err;
        PROCESS_INFORMATION process = {};
        // With no program name given, Windows takes it from the first quoted argument. The command
        // line must be a writable buffer, and handle inheritance must be on for the child to use
        // the files.
        const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                              nullptr, nullptr, &start, &process);
        ::CloseHandle(out);
        // Without an errFile, err is this process's own standard error and must stay open.
        if (!errFile.empty()) ::CloseHandle(err);
        if (!started) throw std::runtime_error("cannot start " + args[0]);
        ::CloseHandle(process.hThread);
        process_ = process.hProcess;
    }
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;
    Spawned(Spawned&& other) noexcept
        : outFile_(std::move(other.outFile_)), process_(std::exchange(other.process_, nullptr)),
          exitCode_(other.exitCode_)
    {
    }
    Spawned& operator=(Spawned&& other) noexcept
    {
        if (this != &other) {
            // The old process is ended first, because overwriting its handle would leave it
            // running with nobody to stop it.
            if (process_ != nullptr) Kill();
            outFile_ = std::move(other.outFile_);
            process_ = std::exchange(other.process_, nullptr);
            exitCode_ = other.exitCode_;
        }
        return *this;
    }
    ~Spawned()
    {
        if (process_ != nullptr) Kill();
    }

    void Kill()
    {
        // A killed process reports exit code 1; one that had already ended keeps its own code.
        // Termination is asynchronous, hence the wait.
        if (process_ != nullptr) ::TerminateProcess(process_, 1);
        Wait();
    }
    int Wait()
    {
        Reap(INFINITE);
        return exitCode_;
    }
    bool Ended() { return Reap(0); }
    int ExitCode() const { return exitCode_; }

    std::vector<std::string> Output() const
    {
        std::ifstream in(outFile_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

private:
    static std::wstring Wide(const std::string& text)
    {
        // UTF-16 never needs more units than UTF-8 has bytes, so this size suffices; "é" takes two
        // bytes but one unit.
        std::wstring wide(text.size(), L'\0');
        const int length =
            ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                  wide.data(), static_cast<int>(wide.size()));
        wide.resize(static_cast<std::size_t>(length));
        return wide;
    }
    // As the C runtime splits a command line again: in quotes, a quote escaped, the backslashes
    // before it doubled.
    static std::wstring Quoted(const std::string& arg)
    {
        std::wstring quoted = L"\"";
        std::size_t backslashes = 0;
        for (const wchar_t c : Wide(arg)) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes are held back until the next character is known: a\"b has one before the
            // quote, so three are written.
            quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            quoted += c;
        }
        // Doubled so that an argument ending in a backslash does not escape the closing quote.
        quoted.append(backslashes * 2, L'\\');
        return quoted + L"\"";
    }
    static HANDLE Create(const std::string& file, SECURITY_ATTRIBUTES& inherited)
    {
        const std::wstring name = file == "/dev/null" ? L"NUL" : Wide(file);
        const HANDLE handle =
            ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + file);
        return handle;
    }
    bool Reap(DWORD wait)
    {
        if (process_ == nullptr) return true;
        // A timeout keeps the handle for a later call.
        if (::WaitForSingleObject(process_, wait) != WAIT_OBJECT_0) return false;
        DWORD code = 0;
        exitCode_ = ::GetExitCodeProcess(process_, &code) ? static_cast<int>(code) : -1;
        ::CloseHandle(process_);
        process_ = nullptr;
        return true;
    }

    std::string outFile_;
    HANDLE process_ = nullptr;
    int exitCode_ = -1;
};
