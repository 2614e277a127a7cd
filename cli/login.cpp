#include "cli/login.h"

#include "callif/QDCLSess.h"
#include "callif/dialog_hooks.h"
#include "cli/passfile.h"
#include "platform/user_name.h"

namespace qd {
namespace {

struct ConnectionSeen {
  TqdResult Result = qdOK;
  std::string Server;
};
ConnectionSeen& Seen() {
  static ConnectionSeen seen;
  return seen;
}

// The connection hook is a plain function: it reaches the run's login here.
TqdRunLogin*& Current() {
  static TqdRunLogin* current = nullptr;
  return current;
}

void OnConnection(TqdClientSession* session, bool starting, TqdResult result) {
  if (Current() != nullptr) {
    if (starting) {
      Current()->ConnectionStarts();
    } else {
      Current()->ConnectionEnded();
    }
  }
  if (starting) return;
  Seen().Result = result;
  if (session != nullptr) Seen().Server = session->ServerName();
}

// The password file, read once for one login's first try however many
// users are looked up in it, so that a refusal is said once.
class PassfileOnce {
 public:
  PassfileOnce(const std::string& path, std::ostream& err) : path_(path), err_(err) {}

  std::optional<std::string> Find(const std::string& server, const std::string& user) {
    if (path_.empty() || user.empty()) return std::nullopt;
    if (!read_) {
      read_ = true;
      std::string warning;
      text_ = ReadPassfile(path_, warning);
      if (!warning.empty()) err_ << "qd-reindex: warning: " << warning << '\n';
    }
    return text_ ? FindPassfilePassword(*text_, server, user) : std::nullopt;
  }

 private:
  const std::string& path_;
  std::ostream& err_;
  bool read_ = false;
  std::optional<std::string> text_;
};

std::string UserQuestion(const std::string& server, const std::string& suggested) {
  return "User name for " + server + (suggested.empty() ? "" : " [" + suggested + "]") + ": ";
}

}  // namespace

TqdRunLogin::TqdRunLogin(const TqdReindexOptions& options, const TqdReindexIo& io) : options_(options), io_(io) {
  Seen() = ConnectionSeen{};
  Current() = this;
  SetConnectionHook(OnConnection);
  SetLoginRetryCount(kReindexLoginTries - 1);
  SetLoginCredentialsHook([this](const std::string& server, TqdName& user, TqdName& password) {
    return FirstTry(server, user, password);
  });
  SetLoginDialogHook(TqdLoginDialogHook(
      [this](const std::string& server, const std::string& refusal, TqdNetName& user, TqdNetName& password) {
        return NextTry(server, refusal, user, password);
      }));
}

TqdRunLogin::~TqdRunLogin() {
  SetLoginCredentialsHook({});
  SetLoginDialogHook(nullptr);
  SetLoginRetryCount(kDefaultLoginRetries);
  SetConnectionHook(nullptr);
  // What a server accepted belongs to this run, not to the next in the process.
  ForgetAcceptedCredentials();
  Wait(false);
  Current() = nullptr;
}

TqdResult TqdRunLogin::LastConnection() const { return Seen().Result; }
std::string TqdRunLogin::ServerName() const { return Seen().Server; }

bool TqdRunLogin::FirstTry(const std::string& server, TqdNetName& user, TqdNetName& password) {
  PassfileOnce passfile(io_.PassfilePath, io_.Err);
  std::string name = options_.User;
  std::optional<std::string> secret = io_.Password;
  if (name.empty()) {
    // A password given for the user running the program logs in as that user.
    std::string self = GetNetUserName();
    if (!secret) secret = passfile.Find(server, self);
    if (secret) name = self;
  } else if (!secret) {
    secret = passfile.Find(server, name);
  }
  if (!secret && CanAsk()) {
    if (Interrupted(server)) return false;
    if (name.empty()) {
      std::string self = GetNetUserName();
      std::optional<std::string> typed = StopUnlessAnswered(io_.AskLine(UserQuestion(server, self)), server);
      if (!typed) return false;
      name = typed->empty() ? self : *typed;
      secret = passfile.Find(server, name);
    }
    if (!secret) {
      secret = AskPassword(server, name);
      if (!secret) return false;
    }
  }
  nothingGiven_ = !secret;
  user.Assign(name);
  password.Assign(secret.value_or(""));
  Wait(true);
  return true;
}

bool TqdRunLogin::NextTry(const std::string& server, const std::string& refusal, TqdNetName& user,
                          TqdNetName& password) {
  Wait(false);
  if (Interrupted(server)) return false;
  if (!CanAsk()) {
    // A password that was given and refused ends the run with the server's
    // own words; no password at all is said to be the cause.
    if (nothingGiven_) stop_ = TqdLoginStop{kExitNoConnection, "no connection", NoPasswordMessage(server, user.Str())};
    return false;
  }
  io_.Err << "qd-reindex: login refused" << (refusal.empty() ? "" : ": " + refusal) << '\n';
  std::optional<std::string> typed = StopUnlessAnswered(io_.AskLine(UserQuestion(server, user.Str())), server);
  if (!typed) return false;
  if (!typed->empty()) user.Assign(*typed);
  std::optional<std::string> secret = AskPassword(server, user.Str());
  if (!secret) return false;
  password.Assign(*secret);
  nothingGiven_ = false;
  return true;
}

void TqdRunLogin::ConnectionStarts() {
  stop_.reset();
  nothingGiven_ = false;
}

void TqdRunLogin::ConnectionEnded() { Wait(false); }

bool TqdRunLogin::CanAsk() const {
  return io_.CanPrompt && !options_.NoPasswordPrompt && io_.AskLine && io_.AskSecret;
}

bool TqdRunLogin::Interrupted(const std::string& server) {
  if (!io_.Interrupted || !io_.Interrupted()) return false;
  Wait(false);
  stop_ = TqdLoginStop{kExitInterrupted, "interrupted", "qd-reindex: interrupted at the login to " + server};
  return true;
}

std::optional<std::string> TqdRunLogin::StopUnlessAnswered(std::optional<std::string> answer,
                                                           const std::string& server) {
  if (answer || Interrupted(server)) return answer;
  Wait(false);
  stop_ = TqdLoginStop{kExitNoConnection, "no connection",
                       "qd-reindex: login to " + server + " cancelled: the input ended"};
  return answer;
}

// The terminal is quiet from before the question, so that no moment
// between the answer and the try echoes.
std::optional<std::string> TqdRunLogin::AskPassword(const std::string& server, const std::string& user) {
  if (Interrupted(server)) return std::nullopt;
  Wait(true);
  std::string whose = user.empty() ? server : user + " on " + server;
  return StopUnlessAnswered(io_.AskSecret("Password for " + whose + ": "), server);
}

// Only where questions are asked: elsewhere what is typed is not ours.
void TqdRunLogin::Wait(bool waiting) {
  if (CanAsk() && io_.QuietTerminal) io_.QuietTerminal(waiting);
}

std::string TqdRunLogin::NoPasswordMessage(const std::string& server, const std::string& user) const {
  std::string what = user.empty() ? "no user name or password given for " + server
                                  : "no password given for " + user + " on " + server;
  std::string why = options_.NoPasswordPrompt ? " and -w forbids asking" : " and no terminal to ask on";
  std::string where = io_.PassfilePath.empty() ? "" : " or in the password file " + io_.PassfilePath;
  return "qd-reindex: " + what + why + "; give it in QD_PASSWORD" + where;
}

}  // namespace qd
