// The password file of qd-reindex, for runs from cron: lines of
// "server:user:password". A server or user field that is a bare "*"
// matches any; "\:" and "\\" stand for ":" and "\" (a backslash takes the
// next character as it is); everything after the second separating colon
// is the password, so a password may hold colons. Lines that start with
// "#" and blank lines are skipped. Server and user names are compared
// without regard to ASCII case, as the server compares user names; the
// first line that matches wins.
//
// The file is used only when it is a regular file that no one but its
// owner may read or write (mode 0600 or stricter); otherwise a warning
// says why and the file is left alone.
// Thread rules: none; plain functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qd {

struct TqdPassfileEntry {
  std::optional<std::string> Server;  // none: "*", any server
  std::optional<std::string> User;    // none: "*", any user
  std::string Password;
};

// None for a comment, a blank line, or a line without two separating colons.
std::optional<TqdPassfileEntry> ParsePassfileLine(std::string_view line);

// The password of the first line of `text` that matches.
std::optional<std::string> FindPassfilePassword(std::string_view text, std::string_view server,
                                                std::string_view user);

// The file's text, when it may be used. A file that does not exist is no
// error (nothing, no warning); any other refusal sets `warning` to a
// sentence that names the file and says why.
std::optional<std::string> ReadPassfile(const std::string& path, std::string& warning);

// $QD_PASSFILE, else quilldrive/passfile under $XDG_CONFIG_HOME or
// ~/.config; empty when none of these can be told.
std::string DefaultPassfilePath();

}  // namespace qd
