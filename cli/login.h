// How a run logs in and what it learns of the connection. The session
// asks for the first try's credentials with the name of the server it
// logs in to: the user is --user (or, with a password for it, the user
// running the program), the password comes from QD_PASSWORD, then the
// password file, then a question on the terminal. A refused login is said
// to be so and asked again on the terminal, three tries in all. Without a
// terminal, or with -w, nothing is asked: a login that needs a password
// nobody gave ends the run at once, saying so.
//
// While the server weighs a login (it slows down guessing, up to half a
// minute) the terminal does not echo, and what was typed meanwhile is
// dropped before the next question. The connection hook keeps the result
// of the last connection and the server it went to.
// Thread rules: the run's thread only; one run at a time per process.
#pragma once

#include <optional>
#include <string>

#include "base/result_codes.h"
#include "base/shortstr.h"
#include "cli/options.h"
#include "cli/run_reindex.h"

namespace qd {

// Tries of one login, the first included.
inline constexpr int kReindexLoginTries = 3;

// A login the run's own side ended: Ctrl-C or the end of the input at a
// question, or no password to give. It ends the run with this.
struct TqdLoginStop {
  int ExitCode = kExitNoConnection;
  std::string Outcome;  // the report's outcome word
  std::string Message;
};

// Sets the process-wide login settings for its lifetime and puts the
// defaults back after.
class TqdRunLogin {
 public:
  TqdRunLogin(const TqdReindexOptions& options, const TqdReindexIo& io);
  ~TqdRunLogin();
  TqdRunLogin(const TqdRunLogin&) = delete;
  TqdRunLogin& operator=(const TqdRunLogin&) = delete;

  // The result of the last connection (qdOK before any) and its server.
  TqdResult LastConnection() const;
  std::string ServerName() const;
  // Set when the last login ended on this side.
  const std::optional<TqdLoginStop>& Stopped() const { return stop_; }

  // What the session's hooks call; public for them only.
  bool FirstTry(const std::string& server, TqdNetName& user, TqdNetName& password);
  bool NextTry(const std::string& server, const std::string& refusal, TqdNetName& user, TqdNetName& password);
  void ConnectionStarts();
  void ConnectionEnded();

 private:
  bool CanAsk() const;
  // True, with the login stopped, when Ctrl-C came.
  bool Interrupted(const std::string& server);
  // An answer passes; none stops the login, interrupted or cancelled.
  std::optional<std::string> StopUnlessAnswered(std::optional<std::string> answer, const std::string& server);
  std::optional<std::string> AskPassword(const std::string& server, const std::string& user);
  // The terminal quiet (true) while the server weighs a try.
  void Wait(bool waiting);
  std::string NoPasswordMessage(const std::string& server, const std::string& user) const;

  const TqdReindexOptions& options_;
  const TqdReindexIo& io_;
  bool nothingGiven_ = false;  // the try had no password from anywhere
  std::optional<TqdLoginStop> stop_;
};

}  // namespace qd
