#include "filewrite.h"

#include "converror.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace gyrexroll {

namespace {

std::string reasonof(int err) { return std::generic_category().message(err); }

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
  throw converror("cannot write '" + pathtext(path) + "': " + reason);
}
[[noreturn]] void failerr(const std::string& path, int err) { fail(path, reasonof(err)); }

// A descriptor that is closed when it goes out of scope.
class fdhold {
 public:
  explicit fdhold(int fd = -1) : fd_(fd) {}
  fdhold(fdhold&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  fdhold& operator=(fdhold&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~fdhold() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, for the error close gives; -1 and errno on failure.
  int closenow() { return close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

// Where the new file goes: its folder's descriptor and its name there.
struct place {
  fdhold folder;
  bool syncable = false;  // the folder is open for reading, so it can be flushed
  std::string name;
  bool replaces = false;  // an ordinary file of that name is replaced
  mode_t mode = 0;        // that file's mode
};

// The folder part and the last name of a path: "a/b.vox" gives "a" and "b.vox", "b.vox" gives
// "." and "b.vox", "/b.vox" gives "/" and "b.vox". A path ending in "/" has no last name.
std::pair<std::string, std::string> splitpath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The folder, open for reading where the user may read it (so that it can be flushed), else
// only as a handle to work in (a folder with write and search permission only).
int openfolder(const std::string& folder, bool& syncable) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  syncable = fd >= 0;
  if (fd < 0 && errno == EACCES) fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

bool samefile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Only an ordinary file may be replaced.
void checkordinary(const std::string& path, const struct stat& st) {
  if (S_ISREG(st.st_mode)) return;
  if (S_ISDIR(st.st_mode)) failerr(path, EISDIR);
  const char* what = S_ISFIFO(st.st_mode)                          ? "a FIFO"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                     : S_ISSOCK(st.st_mode)                       ? "a socket"
                                                                  : "a special file";
  fail(path, std::string("it is ") + what + ", not an ordinary file");
}

// The path the kernel gives for an open descriptor, or "" with errno set.
std::string pathoffd(int fd) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string out(4097, '\0');
  ssize_t n = readlink(link.c_str(), out.data(), out.size());
  if (n < 0) return "";
  if (static_cast<std::size_t>(n) >= out.size()) {
    errno = ENAMETOOLONG;
    return "";
  }
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Where the file that the link `name` in `folder` leads to lies. The kernel opens the link,
// following it with its own rules (O_PATH opens neither a FIFO nor a device, so nothing waits
// and no device is touched); the opened file is checked, and found again by the path the
// kernel gives for it, which counts only while that name still holds that very file. False
// when it does not (another writer just replaced the file).
bool findlinked(const std::string& path, int folder, const std::string& name, place& q) {
  fdhold file(openat(folder, name.c_str(), O_PATH | O_CLOEXEC));
  if (file.get() < 0) {
    // Writing through a link to a missing file would create a file wherever the link points;
    // a planted link could so put a file in someone else's folder.
    if (errno == ENOENT) fail(path, "the link leads to no file");
    failerr(path, errno);
  }
  struct stat st {};
  if (fstat(file.get(), &st) != 0) failerr(path, errno);
  checkordinary(path, st);
  const std::string real = pathoffd(file.get());
  if (real.empty()) fail(path, "cannot find the file the link leads to (" + reasonof(errno) + ")");
  auto [realfolder, realname] = splitpath(real);
  q.folder = fdhold(openfolder(realfolder, q.syncable));
  struct stat now {};
  if (q.folder.get() < 0 || realname.empty() ||
      fstatat(q.folder.get(), realname.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !samefile(now, st)) {
    return false;
  }
  q.name = realname;
  q.replaces = true;
  q.mode = st.st_mode;
  return true;
}

// Finds the folder and name of the file that `path` names, and whether it replaces one.
place findplace(const std::string& path) {
  auto [foldername, name] = splitpath(path);
  if (name.empty()) {
    struct stat st {};
    failerr(path, stat(path.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR);
  }
  place p;
  p.folder = fdhold(openfolder(foldername, p.syncable));
  if (p.folder.get() < 0) failerr(path, errno);
  p.name = name;
  struct stat own {};
  if (fstatat(p.folder.get(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) failerr(path, errno);
    return p;  // a new file
  }
  if (!S_ISLNK(own.st_mode)) {
    checkordinary(path, own);
    p.replaces = true;
    p.mode = own.st_mode;
    return p;
  }
  for (int attempt = 0; attempt < 10; ++attempt) {
    place q;
    if (findlinked(path, p.folder.get(), name, q)) return q;
  }
  fail(path, "cannot find the file the link leads to");
}

// Holds SIGXFSZ back from the calling thread while the file grows, so that a file-size limit
// makes write() fail with EFBIG instead of ending the process; a SIGXFSZ raised meanwhile is
// taken away before the thread's mask is restored (one pending already is left alone). The
// signal's disposition, which is the whole process's, is not touched.
class xfszhold {
 public:
  xfszhold() {
    sigemptyset(&only_);
    sigaddset(&only_, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &only_, &old_);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    keep_ = sigismember(&old_, SIGXFSZ) == 1 || sigismember(&pending, SIGXFSZ) == 1;
  }
  ~xfszhold() {
    if (!keep_) {
      timespec now{};
      while (sigtimedwait(&only_, nullptr, &now) == SIGXFSZ) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  xfszhold(const xfszhold&) = delete;
  xfszhold& operator=(const xfszhold&) = delete;

 private:
  sigset_t only_;
  sigset_t old_;
  bool keep_ = false;
};

// A hidden name for the temporary file beside `name`; unique among the threads of this
// process, and a name another process holds is skipped by the caller (EEXIST).
std::string tempname(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  // At most 200 bytes of the model's name, so that the name fits any file system.
  std::string temp = ".";
  temp.append(name, 0, 200);
  temp += '.';
  temp += std::to_string(getpid());
  temp += '-';
  temp += std::to_string(counter.fetch_add(1, std::memory_order_relaxed) + 1);
  temp += ".tmp";
  return temp;
}

// Gives the complete unnamed file `fd` the name `temp` in `folder`; -1 and errno on failure.
int nameunnamed(int fd, int folder, std::string& temp, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = tempname(name);
    int r = linkat(AT_FDCWD, self.c_str(), folder, temp.c_str(), AT_SYMLINK_FOLLOW);
    if (r != 0 && errno == ENOENT) {
      r = linkat(fd, "", folder, temp.c_str(), AT_EMPTY_PATH);  // where /proc is missing
    }
    if (r == 0 || errno != EEXIST) return r;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

void writefilesafely(const std::string& path,
                     std::initializer_list<std::span<const std::uint8_t>> pieces) {
  writefilesafely(path, pieces, tempkind::unnamed);
}

void writefilesafely(const std::string& path,
                     std::initializer_list<std::span<const std::uint8_t>> pieces, tempkind kind) {
  // The system takes a path as C text, which ends at the first NUL: it would name another file.
  if (path.find('\0') != std::string::npos) fail(path, "the file name holds a NUL character");
  place to = findplace(path);
  const int folder = to.folder.get();

  std::string temp;  // the temporary file's name in the folder, once it has one
  fdhold out;
#ifdef O_TMPFILE
  if (kind == tempkind::unnamed) {
    out = fdhold(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    // Only a file system (or kernel) without unnamed files is a reason to fall back.
    if (out.get() < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      failerr(path, errno);
    }
  }
#endif
  const bool unnamed = out.get() >= 0;
  if (!unnamed) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp = tempname(to.name);
      out = fdhold(openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (out.get() >= 0 || errno != EEXIST) break;
    }
    if (out.get() < 0) {
      temp.clear();
      failerr(path, errno);
    }
  }

  auto abandon = [&](const std::string& reason) {
    out = fdhold();
    if (!temp.empty()) unlinkat(folder, temp.c_str(), 0);
    fail(path, reason);
  };

  if (to.replaces) {
    // Best effort: the new file is still right without the old file's permissions.
    fchmod(out.get(), to.mode & 07777 & ~mode_t{S_ISUID | S_ISGID});
  }
  {
    xfszhold hold;
    for (std::span<const std::uint8_t> bytes : pieces) {
      const std::uint8_t* p = bytes.data();
      std::size_t left = bytes.size();
      while (left > 0) {
        ssize_t n = write(out.get(), p, left);
        if (n < 0) {
          if (errno == EINTR) continue;
          abandon(reasonof(errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
      }
    }
  }
  if (fsync(out.get()) != 0) abandon(reasonof(errno));
  if (unnamed && nameunnamed(out.get(), folder, temp, to.name) != 0) {
    temp.clear();
    abandon(reasonof(errno));
  }
  if (out.closenow() != 0) abandon(reasonof(errno));
  if (renameat(folder, temp.c_str(), folder, to.name.c_str()) != 0) abandon(reasonof(errno));
  if (to.syncable && fsync(folder) != 0) {
    fail(path, "the new file is in place, but its folder could not be flushed to the disk (" +
                   reasonof(errno) + ")");
  }
}

}  // namespace gyrexroll
