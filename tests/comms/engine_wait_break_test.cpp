// A wait that the program breaks (SetRequestWaitBreak, which the command
// line asks for Ctrl-C, SIGTERM and its time limit): the request answers
// 11276 long before the reply time-out, the connection is hung up, and the
// engine is free for the next request. Against a scripted peer that never
// answers.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include "comms/QDClComm.h"
#include "comms/keepalive.h"
#include "scripted_transport.h"

namespace qd::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// When the program wants the wait ended, and what "long before" the
// engine's one-hour reply time-out means here.
constexpr auto kBreakAfter = std::chrono::milliseconds(200);
constexpr auto kAtOnce = std::chrono::seconds(30);

volatile std::sig_atomic_t signalled = 0;
extern "C" void NoteSignal(int) { signalled = 1; }

// Sends SIGUSR1 to the creating thread after kBreakAfter. The handler only
// notes it and is installed without SA_RESTART, as the command line's is,
// so that the signal cuts a breathing turn short.
class SignalLater {
 public:
  SignalLater() {
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &old_);
    signalled = 0;
    thread_ = std::thread([target = pthread_self()] {
      std::this_thread::sleep_for(kBreakAfter);
      pthread_kill(target, SIGUSR1);
    });
  }
  ~SignalLater() {
    thread_.join();
    sigaction(SIGUSR1, &old_, nullptr);
  }
  SignalLater(const SignalLater&) = delete;
  SignalLater& operator=(const SignalLater&) = delete;

 private:
  struct sigaction old_ {};
  std::thread thread_;
};

class EngineWaitBreakTest : public ::testing::Test {
 protected:
  ~EngineWaitBreakTest() override {
    SetRequestWaitBreak(nullptr);
    ResetKeepAliveSettings();
  }
};

TEST_F(EngineWaitBreakTest, ABrokenWaitHangsUpAndAnswersAtOnce) {
  struct Case {
    const char* what;
    uint32_t size;  // of the request: above 4072 bytes it goes in two parts
    bool needsPartAck;
    bool bySignal;  // else the program's clock says so
  };
  const Case cases[] = {
      {"waiting for the reply", 8, false, false},
      {"waiting for a part acknowledgement", 5000, true, false},
      {"a signal while waiting for the reply", 8, false, true},
  };
  for (const Case& c : cases) {
    TqdClientCommsEngine engine("PC1", ScriptedProtocolClass());
    engine.Startup();
    auto& transport = static_cast<ScriptedTransport&>(engine.Transport());
    transport.SetNeedsPartAck(c.needsPartAck);
    bool silent = true;
    int detaches = 0;
    transport.OnSend = [&](ScriptedTransport& t, TqdConnectionHandle h, const TqdMsgHeader& header) {
      if (header.MsgID == msgDetach) ++detaches;
      if (header.MsgID != msgGetRecord) return false;
      if (!silent && header.LastPart == 1) t.Answer(h, msgGetRecord, 0, Bytes{1, 2});
      if (!silent && header.LastPart == 0) t.Answer(h, msgPartAck, 0, {});
      return true;
    };
    ASSERT_EQ(engine.Attach("x", "bob", "secret"), qdOK) << c.what;

    int asks = 0;
    const auto start = Clock::now();
    SetRequestWaitBreak([&] {
      ++asks;
      return c.bySignal ? signalled != 0 : Clock::now() - start >= kBreakAfter;
    });
    std::unique_ptr<SignalLater> signal = c.bySignal ? std::make_unique<SignalLater>() : nullptr;
    Bytes request(c.size, 0x5A), reply(2, 0xEE);
    EXPECT_EQ(engine.Request(msgGetRecord, request.data(), c.size, reply.data(), 2), qdErrNetTimeout) << c.what;
    const auto waited = Clock::now() - start;
    signal.reset();
    EXPECT_GE(waited, kBreakAfter) << c.what;
    EXPECT_LT(waited, kAtOnce) << c.what;
    EXPECT_GE(asks, 2) << c.what;  // asked again and again while waiting
    EXPECT_FALSE(engine.IsConnected()) << c.what;
    EXPECT_EQ(transport.ConnectionCount(), 0) << c.what;
    EXPECT_EQ(detaches, 0) << c.what;  // hung up as at a time-out: no message 2
    EXPECT_EQ(reply, Bytes(2, 0xEE)) << c.what;

    // Not left busy: a next request finds no connection (not a re-entry),
    // and once attached again one is answered.
    EXPECT_EQ(engine.Request(msgGetRecord, request.data(), c.size, reply.data(), 2), qdErrNetServerNotFound)
        << c.what;
    SetRequestWaitBreak(nullptr);
    silent = false;
    ASSERT_EQ(engine.Attach("x", "bob", "secret"), qdOK) << c.what;
    EXPECT_EQ(engine.Request(msgGetRecord, request.data(), c.size, reply.data(), 2), qdOK) << c.what;
    EXPECT_EQ(reply, (Bytes{1, 2})) << c.what;
  }
}

// A wait whose reply is there already is not broken: the hook is asked only
// while nothing has come.
TEST_F(EngineWaitBreakTest, AReplyThatCameIsTakenWhateverTheHookSays) {
  TqdClientCommsEngine engine("PC1", ScriptedProtocolClass());
  engine.Startup();
  auto& transport = static_cast<ScriptedTransport&>(engine.Transport());
  transport.OnSend = [](ScriptedTransport& t, TqdConnectionHandle h, const TqdMsgHeader& header) {
    if (header.MsgID != msgGetRecord) return false;
    t.Answer(h, msgGetRecord, 0, Bytes{1, 2});
    return true;
  };
  ASSERT_EQ(engine.Attach("x", "bob", "secret"), qdOK);
  int asks = 0;
  SetRequestWaitBreak([&] { return ++asks > 0; });
  Bytes reply(2, 0xEE);
  EXPECT_EQ(engine.Request(msgGetRecord, "ab", 2, reply.data(), 2), qdOK);
  EXPECT_EQ(reply, (Bytes{1, 2}));
  EXPECT_EQ(asks, 0);
  EXPECT_TRUE(engine.IsConnected());
}

}  // namespace
}  // namespace qd::test
