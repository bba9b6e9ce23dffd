#pragma once
// Kills a writer process with SIGKILL at random moments. The writer is a
// helper program that writes numbered records in a loop and prints each
// number on its standard output once that record's write has returned.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace sr_test {

// Runs `program args... <first number>` `rounds` times and kills each run
// between 0 and `maxDelay` after its first completed write. `check(last)`
// runs after each kill with the last number the writer reported; the next
// run starts two numbers further, so "the old record" is always `last` and
// "the new one" `last + 1`.
inline void KillWhileWriting(const std::string& program, const std::vector<std::string>& args, int rounds,
                             std::chrono::microseconds maxDelay, const std::function<void(long last)>& check) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<long> delay(0, maxDelay.count());
  long next = 1;
  for (int round = 0; round < rounds; ++round) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(std::to_string(next));
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ASSERT_EQ(spawned, 0) << program;

    // Everything the writer printed, read up to its first complete line,
    // then, after the kill, to the end.
    std::string printed;
    auto readSome = [&] {
      char buf[4096];
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n > 0) printed.append(buf, static_cast<std::size_t>(n));
      return n > 0;
    };
    while (printed.find('\n') == std::string::npos && readSome()) {
    }
    ASSERT_NE(printed.find('\n'), std::string::npos) << "the writer ended before its first write, round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (readSome()) {
    }
    ::close(out[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped by itself, round " << round;

    const std::size_t end = printed.rfind('\n');
    const std::size_t begin = printed.rfind('\n', end - 1);
    const long last = std::stol(printed.substr(begin == std::string::npos ? 0 : begin + 1));
    check(last);
    if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
    next = last + 2;
  }
}

}  // namespace sr_test
