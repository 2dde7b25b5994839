// The autosave writer: jobs one at a time on its own thread, only the newest waiting job kept.

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/autosave_writer.h"

namespace qvl::appcore {
namespace {

TEST(AutoSaveWriter, OnlyTheNewestWaitingJobRunsAndNeverBeforeAnOlderOne) {
  std::mutex mutex;
  std::vector<int> ran;
  std::vector<std::thread::id> threads;
  const auto record = [&](int order) {
    std::lock_guard lock(mutex);
    ran.push_back(order);
    threads.push_back(std::this_thread::get_id());
  };
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();

  AutoSaveWriter writer;
  writer.post(1, [&, released] {
    record(1);
    started.set_value();
    released.wait();
  });
  started.get_future().wait();  // job 1 runs and holds the writer
  EXPECT_TRUE(writer.busy());
  writer.post(2, [&] { record(2); });
  writer.post(4, [&] { record(4); });  // replaces 2
  writer.post(3, [&] { record(3); });  // gathered before 4: dropped
  release.set_value();
  writer.flush();
  EXPECT_FALSE(writer.busy());
  EXPECT_EQ(ran, (std::vector<int>{1, 4}));
  EXPECT_EQ(threads[0], threads[1]);
  EXPECT_NE(threads[0], std::this_thread::get_id());

  writer.post(5, [&] { record(5); });
  writer.stop();  // the waiting job still runs
  writer.post(6, [&] { record(6); });
  writer.flush();
  EXPECT_EQ(ran, (std::vector<int>{1, 4, 5}));
}

TEST(AutoSaveWriter, AFlushFromItsOwnJobDoesNotWaitForItself) {
  AutoSaveWriter writer;
  std::promise<void> done;
  writer.post(1, [&] {
    writer.flush();
    done.set_value();
  });
  done.get_future().wait();
  writer.flush();
}

}  // namespace
}  // namespace qvl::appcore
