// Desktop entries come from any folder of $XDG_DATA_DIRS and their Exec line becomes a program
// and its arguments: the file handed in must never change how the line splits.
#include <cstddef>
#include <cstdint>

#include <QString>

#include "core/editor_opener.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto entry = qvl::shell::parseDesktopEntry(text);
  if (!entry) return 0;
  const QStringList plain = qvl::shell::execArguments(entry->exec, QStringLiteral("/tmp/a.fcpxml"));
  const QStringList awkward = qvl::shell::execArguments(entry->exec, QStringLiteral("/tmp/a \"b\"\t$(c) %f\\.fcpxml"));
  if (plain.size() != awkward.size()) __builtin_trap();
  return 0;
}
