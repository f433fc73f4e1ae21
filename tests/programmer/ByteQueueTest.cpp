/*
 * Checks CByteQueue as a bounded first-in, first-out store of bytes. Init must come first to give
 * it slots; Push and Pop then return 1 on success and 0 when refused. A refused call leaves the
 * queue's contents and the caller's byte as they were.
 */
#include <gtest/gtest.h>

#include "programmer/CByteQueue.h"

namespace {

TEST(ByteQueue, HandsBytesOutInOrderAcrossTheWrap) {
  CByteQueue queue;
  ASSERT_EQ(queue.Init(3), 1);
  uint8_t byte = 0;
  // Two rounds through three slots move both indices past the last slot.
  for (uint8_t round = 0; round < 2; ++round) {
    EXPECT_EQ(queue.Push(static_cast<uint8_t>(10 + round)), 1);
    EXPECT_EQ(queue.Push(static_cast<uint8_t>(20 + round)), 1);
    ASSERT_EQ(queue.Pop(byte), 1);
    EXPECT_EQ(byte, 10 + round);
    ASSERT_EQ(queue.Pop(byte), 1);
    EXPECT_EQ(byte, 20 + round);
  }
  EXPECT_EQ(queue.Count(), 0u);
}

TEST(ByteQueue, PushIntoAFullQueueIsRefusedAndChangesNothing) {
  CByteQueue queue;
  ASSERT_EQ(queue.Init(2), 1);
  ASSERT_EQ(queue.Push(0x11), 1);
  ASSERT_EQ(queue.Push(0x22), 1);

  EXPECT_EQ(queue.Push(0x33), 0);

  EXPECT_EQ(queue.Count(), 2u);
  uint8_t byte = 0;
  ASSERT_EQ(queue.Pop(byte), 1);
  EXPECT_EQ(byte, 0x11);
  ASSERT_EQ(queue.Pop(byte), 1);
  EXPECT_EQ(byte, 0x22);
  // Two bytes came out and the third Pop fails, so the refused 0x33 was not stored behind them.
  EXPECT_EQ(queue.Pop(byte), 0);
}

TEST(ByteQueue, PopFromAnEmptyQueueIsRefusedAndLeavesTheOutByteAlone) {
  CByteQueue queue;
  ASSERT_EQ(queue.Init(4), 1);
  // A value other than zero, so that a Pop which cleared the byte would be noticed.
  uint8_t byte = 0x5A;

  EXPECT_EQ(queue.Pop(byte), 0);

  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(queue.Count(), 0u);
}

TEST(ByteQueue, WithoutStorageEveryPushAndPopIsRefused) {
  CByteQueue neverInitialised;
  CByteQueue released;
  ASSERT_EQ(released.Init(4), 1);
  ASSERT_EQ(released.Push(0x01), 1);
  released.Release();
  EXPECT_EQ(released.Count(), 0u);

  // A queue that was never initialised and one that was released have to behave alike.
  for (CByteQueue* queue : {&neverInitialised, &released}) {
    uint8_t byte = 0x77;
    EXPECT_EQ(queue->Push(0x01), 0);
    EXPECT_EQ(queue->Pop(byte), 0);
    EXPECT_EQ(byte, 0x77);
    EXPECT_EQ(queue->Count(), 0u);
  }
}

TEST(ByteQueue, InitStartsAfreshOverWhatWasHeld) {
  CByteQueue queue;
  ASSERT_EQ(queue.Init(4), 1);
  ASSERT_EQ(queue.Push(0x01), 1);
  ASSERT_EQ(queue.Push(0x02), 1);

  // Called again without Release in between; 0x01 and 0x02 must be gone, so the next Pop gives
  // 0x03.
  ASSERT_EQ(queue.Init(4), 1);

  EXPECT_EQ(queue.Count(), 0u);
  ASSERT_EQ(queue.Push(0x03), 1);
  uint8_t byte = 0;
  ASSERT_EQ(queue.Pop(byte), 1);
  EXPECT_EQ(byte, 0x03);
}

}  // namespace
