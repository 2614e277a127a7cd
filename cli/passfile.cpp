#include "cli/passfile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qd {
namespace {

// A password file is a few lines; anything larger is not one.
constexpr off_t kMaxPassfileBytes = 1 << 20;
constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool Matches(const std::optional<std::string>& field, std::string_view value) {
  return !field || SameNoCase(*field, value);
}

// A name field: a bare "*" is any; "\*" is the character itself.
std::optional<std::string> NameField(const std::string& text, bool escaped) {
  if (text == "*" && !escaped) return std::nullopt;
  return text;
}

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::optional<TqdPassfileEntry> ParsePassfileLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.front() == '#') return std::nullopt;
  if (line.find_first_not_of(" \t") == std::string_view::npos) return std::nullopt;
  std::string fields[3];
  bool escaped[3] = {false, false, false};
  size_t field = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      fields[field] += line[++i];
      escaped[field] = true;
    } else if (c == ':' && field < 2) {
      ++field;
    } else {
      fields[field] += c;
    }
  }
  if (field < 2) return std::nullopt;
  return TqdPassfileEntry{NameField(fields[0], escaped[0]), NameField(fields[1], escaped[1]), fields[2]};
}

std::optional<std::string> FindPassfilePassword(std::string_view text, std::string_view server,
                                                std::string_view user) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::optional<TqdPassfileEntry> entry = ParsePassfileLine(line);
    if (entry && Matches(entry->Server, server) && Matches(entry->User, user)) return entry->Password;
  }
  return std::nullopt;
}

std::optional<std::string> ReadPassfile(const std::string& path, std::string& warning) {
  warning.clear();
  // Not blocking, so that a FIFO put in its place is refused instead of
  // waited for.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) warning = "cannot read the password file " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  struct stat st {};
  // Checked on the open file, so that what is read is what was checked.
  if (fstat(fd, &st) != 0) {
    warning = "cannot read the password file " + path + ": " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    warning = "the password file " + path + " is not used: it is not a regular file";
  } else if ((st.st_mode & 07777 & ~kOwnerReadWrite) != 0) {
    warning = "the password file " + path + " is not used: its mode is " + ModeText(st.st_mode) +
              "; it must be 0600 or stricter (chmod 600 " + path + ")";
  } else if (st.st_size > kMaxPassfileBytes) {
    warning = "the password file " + path + " is not used: it is larger than 1 MiB";
  } else {
    char buffer[4096];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) warning = "cannot read the password file " + path + ": " + std::strerror(errno);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  if (!warning.empty()) return std::nullopt;
  return text;
}

std::string DefaultPassfilePath() {
  if (const char* path = std::getenv("QD_PASSFILE")) return path;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // Relative values are to be ignored, as the XDG base directories say.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/quilldrive/passfile";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* entry = getpwuid(geteuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] == '\0') return "";
  return std::string(home) + "/.config/quilldrive/passfile";
}

}  // namespace qd
