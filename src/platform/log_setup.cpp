#include "platform/log_setup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "util/error.hpp"
#include "util/log.hpp"

namespace corvane::logs {

fs::path log_file() { return paths::log_dir() / LOG_NAME; }
fs::path crash_file() { return paths::log_dir() / CRASH_NAME; }

RotatingFile::RotatingFile(fs::path path, long long max_bytes, int backups)
    : path_(std::move(path)), max_bytes_(max_bytes), backups_(backups) {}

RotatingFile::~RotatingFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool RotatingFile::open() {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  struct stat st {};
  size_ = ::fstat(fd_, &st) == 0 ? st.st_size : 0;
  return true;
}

void RotatingFile::rotate() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  auto numbered = [&](int n) {
    fs::path p = path_;
    p += "." + std::to_string(n);
    return p;
  };
  std::error_code ec;
  fs::remove(numbered(backups_), ec);
  for (int n = backups_ - 1; n >= 1; --n) {
    if (fs::exists(numbered(n), ec)) fs::rename(numbered(n), numbered(n + 1), ec);
  }
  fs::rename(path_, numbered(1), ec);
  open();
  size_ = 0;
}

void RotatingFile::write(const std::string& record) {
  const std::string line = record + "\n";
  if (fd_ < 0) return;
  if (size_ > 0 && size_ + static_cast<long long>(line.size()) >= max_bytes_) rotate();
  if (fd_ < 0) return;
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  size_ += static_cast<long long>(line.size());
}

namespace {

std::mutex configure_mutex;
bool configured = false;
std::optional<fs::path> configured_path;

}  // namespace

std::optional<fs::path> configure() {
  std::lock_guard lock(configure_mutex);
  if (configured) return configured_path;
  const char* level = std::getenv(LEVEL_VARIABLE);
  log::set_level(log::parse_level(level ? level : ""));
  if (::isatty(STDERR_FILENO) || ::fcntl(STDERR_FILENO, F_GETFD) != -1) {
    log::add_sink([](const std::string& record) {
      const std::string line = record + "\n";
      [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    });
  }
  const log::Logger logger("corvane.logs");
  fs::path path;
  std::shared_ptr<RotatingFile> file;
  try {
    path = log_file();
    file = std::make_shared<RotatingFile>(path, MAX_BYTES, BACKUP_COUNT);
    if (!file->open()) throw_os_error(errno, path.string());
  } catch (...) {
    logger.error("could not open " + path.string() + "; continuing without a log file", std::current_exception());
    configured = true;
    return std::nullopt;
  }
  log::add_sink([file](const std::string& record) { file->write(record); });
  configured = true;
  configured_path = path;
  log::Logger("corvane").info("CORVANE " + paths::version() + " starting: data in " + paths::data_dir().string() +
                              ", frozen=" + (platform::is_installed_build() ? "True" : "False"));
  return configured_path;
}

}  // namespace corvane::logs
