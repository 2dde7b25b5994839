#pragma once

// The strip under the results: the session's frame rate, parking of unsynchronised clips, the CSV
// report, and the export for Premiere Pro (xmeml) or Final Cut Pro and DaVinci Resolve (FCPXML),
// opened afterwards in the editor the settings name.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;

namespace qvl::shell {

class AppButton;
class Core;

class ExportBar : public QWidget {
  Q_OBJECT
 public:
  explicit ExportBar(Core& core, QWidget* parent = nullptr);

  QComboBox* ratePicker() const { return rates_; }
  QCheckBox* parkBox() const { return park_; }
  AppButton* premiereButton() const { return premiere_; }
  AppButton* fcpxmlButton() const { return fcpxml_; }
  AppButton* reportButton() const { return report_; }
  QWidget* divider() const { return divider_; }
  QLabel* exportToLabel() const { return exportTo_; }

  void saveReport();
  // "premiere" or "fcpxml".
  void exportAs(const QString& format);

  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int oneLineWidth() const;
  void placeExports();
  void retranslate();
  void showSnapshot();
  void showSettings();

  Core& core_;
  QLabel* fps_;
  QComboBox* rates_;
  QCheckBox* park_;
  AppButton* report_;
  QWidget* divider_;
  QLabel* exportTo_;
  AppButton* premiere_;
  AppButton* fcpxml_;
  QWidget* exports_;  // divider, label and the two export buttons
  QHBoxLayout* firstLine_;
  QHBoxLayout* secondLine_;
};

}  // namespace qvl::shell
