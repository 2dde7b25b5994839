// The download address comes from the network: only https reaches the desktop's handler.
#include <gtest/gtest.h>

#include "core/fake_platform.h"
#include "ui/update_banner.h"

namespace qvl::shell::test {
namespace {

TEST(UpdateDownload, OnlyHttpsIsOpened) {
  FakePlatform platform;
  openDownload(platform, "https://example.org/quorvel/0.5.0");
  ASSERT_EQ(platform.urls.size(), 1u);
  EXPECT_EQ(platform.urls[0], QUrl("https://example.org/quorvel/0.5.0"));

  for (const char* url :
       {"file:///x", "javascript:x", "smb://h/s", "http://x", "", "https://", "HTTPS//x", "ftp://x/y"}) {
    FakePlatform other;
    openDownload(other, url);
    EXPECT_TRUE(other.urls.empty()) << url;
  }
}

}  // namespace
}  // namespace qvl::shell::test
