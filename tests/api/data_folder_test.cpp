// Two engines on one data folder through the C interface: the snapshot tells the second.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/quorvel.h"
#include "support/test_paths.h"

namespace {

bool inUse(qvl_app* app) {
  char* reply = qvl_app_command(app, "snapshot", nullptr);
  const nlohmann::json snap = nlohmann::json::parse(reply ? reply : "{}");
  qvl_free(reply);
  return snap.at("dataFolderInUse").get<bool>();
}

TEST(DataFolder, TheSnapshotTellsTheSecondEngineOnTheFolder) {
  qvl::test::TempDir dir;
  const std::string data = (dir.path() / "data").string();
  qvl_app* first = qvl_app_create(data.c_str(), nullptr);
  qvl_app* second = qvl_app_create(data.c_str(), nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(inUse(first));
  EXPECT_TRUE(inUse(second));
  qvl_app_destroy(first);
  qvl_app* third = qvl_app_create(data.c_str(), nullptr);
  ASSERT_TRUE(third);
  EXPECT_FALSE(inUse(third));
  qvl_app_destroy(third);
  qvl_app_destroy(second);
}

}  // namespace
