#pragma once

#include <string>
#include <string_view>

namespace qvl::exporter {

// Text made safe for XML 1.0 element content and double-quoted attribute values alike:
// & < > " become entities; tab, LF and CR become character references so that attribute
// normalisation keeps them; bytes XML 1.0 forbids (other C0 controls, U+FFFE, U+FFFF) and every
// ill-formed UTF-8 sequence (each maximal subpart) become U+FFFD. Apostrophes pass unchanged.
std::string escapeXml(std::string_view text);

}  // namespace qvl::exporter
