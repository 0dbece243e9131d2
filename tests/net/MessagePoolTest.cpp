#include "net/MessagePool.h"

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "config/GameVersion.h"
#include "net/StateObject.h"

namespace shell {
namespace {

std::unique_ptr<Message> Grown(MessagePool& pool, bool big, int32_t bytes, const char* name) {
  auto m = pool.Pop(big);
  m->MsgName = name;
  ByteArray body(static_cast<size_t>(bytes), 1);
  m->Data.Write(body);
  return m;
}

TEST(MessagePoolTest, MessagesReturnToTheQueueOfTheirGrownCapacity) {
  test::LogLines log;
  MessagePool pool(2, 8192, 1, 65536);
  auto fresh = pool.Pop(false);
  EXPECT_EQ(fresh->Data.Size(), 8192);
  EXPECT_TRUE(fresh->Data.IsLittleEndian());
  EXPECT_EQ(fresh->PacketId, -1);
  EXPECT_EQ(fresh->ReqId, -1);
  EXPECT_EQ(pool.Pop(true)->Data.Size(), 65536);

  pool.Push(Grown(pool, false, 20000, "grew"));
  EXPECT_EQ(pool.IdleCount(true), 1u) << "a small message that grew joins the big queue";
  EXPECT_EQ(pool.IdleCount(false), 0u);

  pool.Push(Grown(pool, false, 70000, "huge"));
  EXPECT_EQ(log.Count("Free Big Message... size: 77824, msg: huge", LogType::Error), 1);

  // The reused message keeps its old fields but starts with empty positions.
  auto again = pool.Pop(true);
  EXPECT_EQ(again->MsgName, "grew");
  EXPECT_EQ(again->Data.WritePosition(), 0);
  EXPECT_GT(again->Data.Size(), 8192);
}

TEST(MessagePoolTest, FullQueuesDropAndLogOnlyOnWhiteDevices) {
  test::LogLines log;
  MessagePool pool(1, 8192, 8, 65536);
  auto a = pool.Pop(false), b = pool.Pop(false), c = pool.Pop(false);
  a->MsgName = "a";
  b->MsgName = "b";
  c->MsgName = "c";
  pool.Push(std::move(a));
  pool.Push(std::move(b));
  EXPECT_EQ(pool.IdleCount(false), 1u);
  EXPECT_EQ(log.Count("Free Message"), 0);
  // The device is white-listed by the update check's answer (a script sets it as well).
  GameVersion::IsWhiteDevice = true;
  pool.Push(std::move(c));
  GameVersion::IsWhiteDevice = false;
  EXPECT_EQ(log.Count("Free Message... size: 8192, msg: c", LogType::Error), 1);
  EXPECT_EQ(pool.Pop(false)->MsgName, "a") << "oldest idle message first";
  pool.Clear();
  EXPECT_EQ(pool.IdleCount(false) + pool.IdleCount(true), 0u);
}

TEST(StateObjectTest, WriterPoolKeepsTwoIdleWritersAndDropsBigOnes) {
  test::LogLines log;
  asio::io_context io;
  StateObject state(io);
  EXPECT_EQ(state.Reader.Size(), 131072);
  EXPECT_FALSE(state.Reader.IsLittleEndian());

  auto w1 = state.PopWriter(), w2 = state.PopWriter(), w3 = state.PopWriter();
  EXPECT_EQ(w1->UserData(), &state);
  EXPECT_EQ(w1->Size(), 65536);
  EXPECT_FALSE(w1->IsLittleEndian());
  ByteBuffer* first = w1.get();
  w1->WriteInt(5);
  state.PushWriter(std::move(w1));
  state.PushWriter(std::move(w2));
  EXPECT_EQ(log.Count("Free Writer"), 0);
  state.PushWriter(std::move(w3));
  EXPECT_EQ(state.IdleWriterCount(), 2u);
  EXPECT_EQ(log.Count("Free Writer....65536", LogType::Error), 1) << "the oldest idle writer is dropped";

  auto reused = state.PopWriter();
  EXPECT_NE(reused.get(), first);
  EXPECT_EQ(reused->WritePosition(), 0);
  EXPECT_EQ(reused->UserData(), &state);

  ByteArray big(70000, 0);
  reused->Write(big);
  state.PushWriter(std::move(reused));
  EXPECT_EQ(log.Count("Free Big Writer....135168", LogType::Error), 1);
  state.ClearWriter();
  EXPECT_EQ(state.IdleWriterCount(), 0u);
}

}  // namespace
}  // namespace shell
