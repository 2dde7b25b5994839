#pragma once

// Checks of an exported generated shoot, shared by the exporter's and the application core's tests.

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "support/generated_shoot.h"

namespace qvl::exporter::test {

// Every clip of the shoot has clip items in the xmeml, each starting at the clip's true position
// within one frame at 25 fps.
inline void expectShootClipStarts(const pugi::xml_document& premiere) {
  std::map<std::string, std::vector<long long>> starts;
  for (const pugi::xpath_node& node : premiere.select_nodes("//clipitem"))
    starts[node.node().child_value("name")].push_back(node.node().child("start").text().as_llong());
  for (const qvl::test::ShootClip& clip : qvl::test::kShoot) {
    ASSERT_TRUE(starts.count(clip.name)) << clip.name;
    for (long long start : starts[clip.name]) EXPECT_LE(std::abs(start - clip.truth * 25), 1.0) << clip.name;
  }
}

}  // namespace qvl::exporter::test
