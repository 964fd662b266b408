// Paths that name something other than a regular file, made by the test, for readers that must
// refuse them unread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tabulon::testing {

// A FIFO with no writer at `path`. A reader that blocks on it is freed every few seconds, so a
// fault shows as a failure rather than a hung test.
class FifoGuard {
 public:
  explicit FifoGuard(std::string path) : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    guard_ = std::thread([this] { free_blocked_readers(); });
  }
  ~FifoGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    guard_.join();
  }
  FifoGuard(const FifoGuard&) = delete;
  FifoGuard& operator=(const FifoGuard&) = delete;

  bool made() const { return made_; }
  const std::string& path() const { return path_; }
  // True when some reader blocked on the FIFO and had to be freed.
  bool reader_blocked() const { return blocked_; }

 private:
  void free_blocked_readers() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!changed_.wait_for(lock, std::chrono::seconds(3), [this] { return done_; })) {
      // Opening the write end without blocking succeeds only while someone waits to read.
      const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) {
        blocked_ = true;
        ::close(writer);
      }
    }
  }

  std::string path_;
  bool made_ = false;
  std::atomic<bool> blocked_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread guard_;
};

struct HostilePath {
  std::string what;    // for failure messages
  std::string path;
  std::string reason;  // the one-line refusal expected
};

// What a hostile user might name like a photo, font or project: a FIFO with no writer (guarded
// as above), a link to it, a socket, a folder and a character device.
class HostileFiles {
 public:
  // Every fixture is named after its kind, with `extension`, inside `folder`.
  HostileFiles(const std::filesystem::path& folder, const std::string& extension)
      : fifo_((folder / ("fifo" + extension)).string()) {
    const auto name = [&](const std::string& kind) { return (folder / (kind + extension)).string(); };
    std::filesystem::create_symlink(fifo_.path(), name("link-to-fifo"));
    std::filesystem::create_directory(name("folder"));
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = name("socket");
    if (socket_path.size() < sizeof address.sun_path) {
      socket_path.copy(address.sun_path, socket_path.size());
      ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    cases_ = {{"FIFO", fifo_.path(), "not a regular file"},
              {"link to a FIFO", name("link-to-fifo"), "not a regular file"},
              {"socket", socket_path, "not a regular file"},
              {"folder", name("folder"), "is a directory"},
              {"character device", "/dev/zero", "not a regular file"}};
  }
  ~HostileFiles() {
    if (socket_ >= 0) ::close(socket_);
  }
  HostileFiles(const HostileFiles&) = delete;
  HostileFiles& operator=(const HostileFiles&) = delete;

  const std::vector<HostilePath>& cases() const { return cases_; }
  const std::string& fifo() const { return fifo_.path(); }
  bool reader_blocked() const { return fifo_.reader_blocked(); }

 private:
  FifoGuard fifo_;
  int socket_ = -1;
  std::vector<HostilePath> cases_;
};

}  // namespace tabulon::testing
