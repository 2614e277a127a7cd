// Which message answers a request: the first with the request's number that
// comes after it is sent (a bundle's first sub-record included), or a
// bundle's later sub-record queued before it (the server answered ahead).
// Strays, messages of other numbers, are dropped; a peer that keeps sending
// them is hung up. Against a scripted peer that answers inside the send.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include "comms/QDClComm.h"
#include "comms/bundle.h"
#include "comms/keepalive.h"
#include "scripted_transport.h"

namespace qd::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Far less than the engine's one-hour reply time-out.
constexpr auto kAtOnce = std::chrono::seconds(30);

// A bundle of replies, each with result code 0 and block data.
Bytes BundleOf(std::initializer_list<std::pair<TqdMsgID, Bytes>> records) {
  Bytes bundle;
  for (const auto& [id, data] : records) AppendBundleRecord(bundle, id, 0, kDataKindBlock, data);
  return bundle;
}

// The peer sends a successful reply of `id` (as if it had just arrived).
void Send(ScriptedTransport& t, TqdConnectionHandle h, TqdMsgID id, const Bytes& data) { t.Answer(h, id, 0, data); }
void SendBundle(ScriptedTransport& t, TqdConnectionHandle h, std::initializer_list<std::pair<TqdMsgID, Bytes>> r) {
  Send(t, h, msgBundle, BundleOf(r));
}
void SendStrays(ScriptedTransport& t, TqdConnectionHandle h, int count) {
  for (int i = 0; i < count; ++i) Send(t, h, msgGetRecordCount, Bytes{9, 9, 9, 9});
}

class EngineReplyTest : public ::testing::Test {
 protected:
  ~EngineReplyTest() override { ResetKeepAliveSettings(); }

  // A fresh engine on a scripted transport, attached.
  void Start(bool needsPartAck = false) {
    engine_ = std::make_unique<TqdClientCommsEngine>("PC1", ScriptedProtocolClass());
    engine_->Startup();
    Transport().SetNeedsPartAck(needsPartAck);
    ASSERT_EQ(engine_->Attach("x", "bob", "secret"), qdOK);
  }
  ScriptedTransport& Transport() { return static_cast<ScriptedTransport&>(engine_->Transport()); }
  TqdConnectionHandle Connection() { return Transport().ConnectionAt(0)->Handle(); }

  std::unique_ptr<TqdClientCommsEngine> engine_;
};

// Each case: what the peer queues before the first request, how it answers
// each request (by number and how often that number came), and what the
// requests answer.
TEST_F(EngineReplyTest, OnlyAMessageWithTheRequestsNumberAnswersIt) {
  using Script = std::function<void(ScriptedTransport&, TqdConnectionHandle, TqdMsgID, int)>;
  struct Exchange {
    TqdMsgID msgId;
    TqdResult result;
    Bytes buffer;  // what a buffer of its size (0xEE before) holds afterwards
  };
  struct Case {
    const char* what;
    std::function<void(ScriptedTransport&, TqdConnectionHandle)> before;
    Script answer;
    std::vector<Exchange> exchanges;
    std::vector<TqdMsgID> sent;  // the requests that went out, in order
    bool connectedAfter;
    // Once a request is sent, the peer sends a stray on every breathing turn.
    bool strayEachBreath = false;
  };
  const Bytes untouched(2, 0xEE);
  const Case cases[] = {
      {"a message of another number before the reply",
       {},
       [](ScriptedTransport& t, TqdConnectionHandle h, TqdMsgID, int) {
         Send(t, h, msgGetRecordCount, Bytes{9, 9, 9, 9});
         Send(t, h, msgGetTaskStatus, Bytes{1, 2});
       },
       {{msgGetTaskStatus, qdOK, {1, 2}}},
       {msgGetTaskStatus},
       true},
      {"the last reply again, after the next request of another number was sent",
       {},
       [](ScriptedTransport& t, TqdConnectionHandle h, TqdMsgID id, int) {
         if (id == msgGetRecordCount) Send(t, h, msgGetTaskStatus, Bytes{1, 2});
         Send(t, h, id, id == msgGetTaskStatus ? Bytes{1, 2} : Bytes{4, 3, 2, 1});
       },
       {{msgGetTaskStatus, qdOK, {1, 2}}, {msgGetRecordCount, qdOK, {4, 3, 2, 1}}},
       {msgGetTaskStatus, msgGetRecordCount},
       true},
      {"a reply that came twice, then the same request again",
       {},
       [](ScriptedTransport& t, TqdConnectionHandle h, TqdMsgID id, int count) {
         Send(t, h, id, Bytes{static_cast<uint8_t>(count), 0});
         if (count == 1) Send(t, h, id, Bytes{1, 0});
       },
       {{msgGetTaskStatus, qdOK, {1, 0}}, {msgGetTaskStatus, qdOK, {2, 0}}},
       {msgGetTaskStatus, msgGetTaskStatus},
       true},
      {"a bundle whose first reply has another number",
       {},
       [](ScriptedTransport& t, TqdConnectionHandle h, TqdMsgID id, int) {
         SendBundle(t, h, {{msgGetTaskStatus, Bytes{100, 1}}});
         Send(t, h, id, Bytes{'a', 'b'});
       },
       {{msgGetAliasList, qdOK, {'a', 'b'}}},
       {msgGetAliasList},
       true},
      {"a bundle of a reply of another number, then the reply",
       {},
       [](ScriptedTransport& t, TqdConnectionHandle h, TqdMsgID id, int) {
         SendBundle(t, h, {{msgGetTaskStatus, Bytes{100, 1}}, {id, Bytes{'a', 'b'}}});
       },
       {{msgGetAliasList, qdOK, {'a', 'b'}}},
       {msgGetAliasList},
       true},
      {"a message with the number, queued before the request is sent",
       [](ScriptedTransport& t, TqdConnectionHandle h) { Send(t, h, msgGetTaskStatus, Bytes{100, 1}); },
       [](ScriptedTransport& t, TqdConnectionHandle h, TqdMsgID id, int) { Send(t, h, id, Bytes{5, 0}); },
       {{msgGetTaskStatus, qdOK, {5, 0}}},
       {msgGetTaskStatus},
       true},
      {"a bundle with the number, queued before the request is sent",
       [](ScriptedTransport& t, TqdConnectionHandle h) { SendBundle(t, h, {{msgGetTaskStatus, Bytes{100, 1}}}); },
       [](ScriptedTransport& t, TqdConnectionHandle h, TqdMsgID id, int) { Send(t, h, id, Bytes{5, 0}); },
       {{msgGetTaskStatus, qdOK, {5, 0}}},
       {msgGetTaskStatus},
       true},
      {"a bundle's later reply still answers without sending",
       {},
       [](ScriptedTransport& t, TqdConnectionHandle h, TqdMsgID, int) {
         SendBundle(t, h, {{msgGetTaskStatus, Bytes{1, 2}}, {msgGetRecordCount, Bytes{4, 3}}});
       },
       {{msgGetTaskStatus, qdOK, {1, 2}}, {msgGetRecordCount, qdOK, {4, 3}}},
       {msgGetTaskStatus},
       true},
      {"as many strays as a request bears, then the reply",
       {},
       [](ScriptedTransport& t, TqdConnectionHandle h, TqdMsgID id, int) {
         SendStrays(t, h, kMaxStrays);
         Send(t, h, id, Bytes{1, 2});
       },
       {{msgGetTaskStatus, qdOK, {1, 2}}},
       {msgGetTaskStatus},
       true},
      {"strays queued before the send and come after it, one more than a request bears",
       [](ScriptedTransport& t, TqdConnectionHandle h) { SendStrays(t, h, kMaxStrays / 2); },
       [](ScriptedTransport& t, TqdConnectionHandle h, TqdMsgID id, int) {
         SendStrays(t, h, kMaxStrays / 2 + 1);
         Send(t, h, id, Bytes{1, 2});
       },
       {{msgGetTaskStatus, qdErrNetTimeout, untouched}, {msgGetTaskStatus, qdErrNetServerNotFound, untouched}},
       {msgGetTaskStatus},
       false},
      {"only strays",
       {},
       [](ScriptedTransport& t, TqdConnectionHandle h, TqdMsgID, int) { SendStrays(t, h, 100); },
       {{msgGetTaskStatus, qdErrNetTimeout, untouched}},
       {msgGetTaskStatus},
       false},
      {"a stray on every breath while the request waits",
       {},
       [](ScriptedTransport&, TqdConnectionHandle, TqdMsgID, int) {},
       {{msgGetTaskStatus, qdErrNetTimeout, untouched}},
       {msgGetTaskStatus},
       false,
       true},
  };
  for (const Case& c : cases) {
    Start();
    std::vector<TqdMsgID> sent;
    Transport().OnSend = [&](ScriptedTransport& t, TqdConnectionHandle h, const TqdMsgHeader& header) {
      if (header.MsgID == msgAttach || header.MsgID == msgConfirmLogin || header.MsgID == msgDetach) return false;
      sent.push_back(header.MsgID);
      c.answer(t, h, header.MsgID, static_cast<int>(std::count(sent.begin(), sent.end(), header.MsgID)));
      return true;
    };
    Transport().OnBreathe = [&](ScriptedTransport& t, TqdConnectionHandle h) {
      if (c.strayEachBreath && !sent.empty() && t.FindConnection(h) != nullptr) SendStrays(t, h, 1);
    };
    if (c.before) c.before(Transport(), Connection());
    auto start = Clock::now();
    for (const Exchange& e : c.exchanges) {
      Bytes buffer(e.buffer.size(), 0xEE);
      EXPECT_EQ(engine_->Request(e.msgId, "r", 1, buffer.data(), static_cast<uint32_t>(buffer.size())), e.result)
          << c.what << ", request " << e.msgId;
      EXPECT_EQ(buffer, e.buffer) << c.what << ", request " << e.msgId;
    }
    EXPECT_LT(Clock::now() - start, kAtOnce) << c.what;
    EXPECT_EQ(sent, c.sent) << c.what;
    EXPECT_EQ(engine_->IsConnected(), c.connectedAfter) << c.what;
    EXPECT_EQ(Transport().ConnectionCount(), c.connectedAfter ? 1 : 0) << c.what;
    engine_.reset();
  }
}

// Between the parts of a request the client waits for the peer's part
// acknowledgement, message 5 in a header of its own: nothing else is one.
TEST_F(EngineReplyTest, OnlyAPartAcknowledgementLetsTheNextPartGo) {
  struct Case {
    const char* what;
    std::function<void(ScriptedTransport&, TqdConnectionHandle)> stray;
  };
  const Case cases[] = {
      {"a message of another number",
       [](ScriptedTransport& t, TqdConnectionHandle h) { Send(t, h, msgGetRecordCount, Bytes{9, 9}); }},
      {"the request's own number",
       [](ScriptedTransport& t, TqdConnectionHandle h) { Send(t, h, msgRestructureTable, Bytes{9, 9}); }},
      {"a bundle holding a part acknowledgement",
       [](ScriptedTransport& t, TqdConnectionHandle h) { SendBundle(t, h, {{msgPartAck, Bytes{}}}); }},
  };
  for (const Case& c : cases) {
    Start(/*needsPartAck=*/true);
    bool ackDue = false, acked = false, lastPartAfterAck = false;
    Transport().OnSend = [&](ScriptedTransport& t, TqdConnectionHandle h, const TqdMsgHeader& header) {
      if (header.MsgID != msgRestructureTable) return false;
      if (header.LastPart == 0) {
        c.stray(t, h);  // the acknowledgement itself comes a breath later
        ackDue = true;
      } else {
        lastPartAfterAck = acked;
        Send(t, h, msgRestructureTable, Bytes{1, 2});
      }
      return true;
    };
    Transport().OnBreathe = [&](ScriptedTransport& t, TqdConnectionHandle h) {
      if (!ackDue) return;
      ackDue = false;
      acked = true;
      t.Answer(h, msgPartAck, 0, {});
    };
    Bytes request(5000, 0x5A), reply(2, 0xEE);
    EXPECT_EQ(engine_->Request(msgRestructureTable, request.data(), 5000, reply.data(), 2), qdOK) << c.what;
    EXPECT_TRUE(lastPartAfterAck) << c.what;
    EXPECT_EQ(reply, (Bytes{1, 2})) << c.what;
    EXPECT_TRUE(engine_->IsConnected()) << c.what;
    engine_.reset();
  }
}

}  // namespace
}  // namespace qd::test
