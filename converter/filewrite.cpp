#include "filewrite.h"

#include "converror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace gyrexroll {

namespace {

[[noreturn]] void fail(const std::string& path, int err) {
  throw converror("cannot write '" + path + "': " + std::strerror(err));
}

// A name in the folder of `path` that no file has yet, opened for writing; -1 on failure.
int opentemp(const std::string& path, std::string& tempname) {
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  // Keep the name short enough for any file system, however long the model's name is.
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    tempname = folder + "." + name + "." + std::to_string(getpid()) + "-" +
               std::to_string(++counter) + "-" + std::to_string(now.tv_nsec) + ".tmp";
    int fd = open(tempname.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The file that `path` names once links are followed: a link at `path` keeps pointing at the
// model, which is written where the link leads, as writing through the link would.
std::string linktarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) break;
    link.resize(static_cast<std::size_t>(n));
    std::size_t slash = target.rfind('/');
    if (link.front() == '/' || slash == std::string::npos) {
      target = link;
    } else {
      target = target.substr(0, slash + 1) + link;
    }
  }
  return target;
}

}  // namespace

void writefilesafely(const std::string& path,
                     std::initializer_list<std::span<const std::uint8_t>> pieces) {
  const std::string target = linktarget(path);
  std::string tempname;
  int fd = opentemp(target, tempname);
  if (fd < 0) fail(path, errno);

  auto abandon = [&](int err) {
    if (fd >= 0) close(fd);
    unlink(tempname.c_str());
    fail(path, err);
  };

  struct stat old {};
  if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    fchmod(fd, old.st_mode & 07777);  // best effort: the new file is still right without it
  }
  for (std::span<const std::uint8_t> bytes : pieces) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = write(fd, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        abandon(errno);
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  if (fsync(fd) != 0) abandon(errno);
  int closed = close(fd);
  fd = -1;
  if (closed != 0) abandon(errno);
  if (rename(tempname.c_str(), target.c_str()) != 0) abandon(errno);
}

}  // namespace gyrexroll
