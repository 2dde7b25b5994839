#include "foundation/sample_queue.h"

#include <deque>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace qvl {
namespace {

// Uneven pushes and drops, checked against a plain deque: the front stays contiguous and in order
// across every reclaim of dropped space, and dropped() counts the stream index of the front.
TEST(SampleQueue, MatchesADequeUnderUnevenPushesAndDrops) {
  struct Case {
    size_t maxPush, maxDrop;
  };
  const Case cases[] = {{7, 7}, {300, 290}, {5000, 4000}, {20000, 25000}};
  for (const Case& c : cases) {
    std::mt19937 random(5);
    SampleQueue queue;
    std::deque<float> reference;
    int64_t droppedSoFar = 0;
    float next = 1.0f;
    for (int step = 0; step < 1000; ++step) {
      const size_t n = random() % (c.maxPush + 1);
      if (step % 5 == 0) {
        queue.pushSilence(n);
        reference.insert(reference.end(), n, 0.0f);
      } else {
        std::vector<float> block(n);
        for (float& x : block) x = next++;
        if (n == 1)
          queue.push(block[0]);
        else
          queue.push(block.data(), block.size());
        reference.insert(reference.end(), block.begin(), block.end());
      }
      const size_t d = std::min<size_t>(random() % (c.maxDrop + 1), reference.size() + 3);
      queue.drop(d);  // may ask for more than is queued
      const size_t removed = std::min(d, reference.size());
      reference.erase(reference.begin(), reference.begin() + static_cast<std::ptrdiff_t>(removed));
      droppedSoFar += static_cast<int64_t>(removed);

      ASSERT_EQ(queue.size(), reference.size()) << c.maxPush << " step " << step;
      ASSERT_EQ(queue.empty(), reference.empty());
      ASSERT_EQ(queue.dropped(), droppedSoFar);
      const size_t stride = step % 50 == 0 ? 1 : reference.size() / 4 + 1;  // whole queue now and then
      for (size_t i = 0; i < reference.size(); i += stride) ASSERT_EQ(queue.data()[i], reference[i]) << "step " << step;
      if (!reference.empty()) ASSERT_EQ(queue.data()[reference.size() - 1], reference.back());
    }
  }
}

TEST(SampleQueue, ClearStartsTheStreamAgain) {
  SampleQueue queue;
  const float block[] = {1, 2, 3};
  queue.push(block, 3);
  queue.drop(2);
  queue.clear();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.dropped(), 0);
  queue.push(4.0f);
  EXPECT_EQ(queue.data()[0], 4.0f);
}

}  // namespace
}  // namespace qvl
