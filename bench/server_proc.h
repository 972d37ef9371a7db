/*
 * Forks and execs a server binary, then blocks in start() until the child's first output line
 * yields the port or the wait fails. The two methods share pid and dir: start() fills them and
 * stop() resets them, so a second stop() does nothing. The struct has no destructor, so its owner
 * must call stop().
 */
#pragma once
// The stand-in server as a child process of a benchmark: started on a free port in a data folder
// of its own (removed again), its port read from its "listening" line, stopped with SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef VOLKARO_SERVER_BINARY
#define VOLKARO_SERVER_BINARY "volkaro-server"
#endif

struct ServerProc {
  // -1 means no child. stop() tests for it first, because kill() with -1 signals every process the
  // user may signal.
  pid_t pid = -1;
  int port = 0;
  std::string dir;

  // `tag` names the data folder; `extra` are further server arguments.
  bool start(const std::string& tag, const std::vector<std::string>& extra = {}) {
    const char* env = std::getenv("VOLKARO_SERVER");
    std::string bin = env && *env ? env : VOLKARO_SERVER_BINARY;
    std::string tmpl = "/tmp/volkaro-" + tag + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) return false;
    dir = tmpl;
    int out[2];
    if (pipe(out) != 0) return false;
    std::vector<std::string> args = {bin, "--port", "0", "--data", dir + "/data", "--seed", "7"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      int err = open((dir + "/stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
    // The parent's copy of the write end must go, or read() would not report end of file when the
    // child exits early.
    close(out[1]);
    std::string line;
    while (line.find('\n') == std::string::npos) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) break;
      char buf[128];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (line.rfind("listening ", 0) != 0) {
      std::fprintf(stderr, "server did not start (%s): %s\n", bin.c_str(), line.c_str());
      stop();
      return false;
    }
    port = std::atoi(line.c_str() + 10);
    return port > 0;
  }

  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      int status = 0;
      for (int i = 0; i < 250 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // The loop above waits up to 250 x 20 ms = 5 s. If it already reaped the child, this
      // waitpid() returns -1, so SIGKILL goes only to one still running.
      if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
      pid = -1;
    }
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
      dir.clear();
    }
  }
};
