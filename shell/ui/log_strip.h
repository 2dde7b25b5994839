#pragma once

// The band under the current screen that shows the engine's messages as they arrive, failures in
// the error colour, always scrolled to the newest line.

#include <map>

#include <QScrollArea>

class QLabel;
class QVBoxLayout;

namespace qvl::shell {

class Core;

class LogStrip : public QScrollArea {
  Q_OBJECT
 public:
  explicit LogStrip(Core& core, QWidget* parent = nullptr);

  QLabel* lineLabel(uint64_t id) const;

 private:
  void sync();

  Core& core_;
  QVBoxLayout* lines_;
  std::map<uint64_t, QLabel*> labels_;  // by line id, oldest first
  bool followNewest_ = true;
};

}  // namespace qvl::shell
