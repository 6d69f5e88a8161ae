// Plays an interface through another model and tells of every report that passes, on
// the calling thread and under the bus lock, so a benchmark can time a stage of the
// transfer where the device sees it begin and end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>

#include "sim/bus/hid_bus.h"

namespace bench {

enum class ReportKind { featureSet, featureGet, output };

class ReportWatch : public sim::HidInterfaceModel {
 public:
  // The observer sees each report after the inner model has handled it, and must not
  // call the bus.
  using Observer = std::function<void(ReportKind, std::span<const std::uint8_t>)>;

  ReportWatch(std::shared_ptr<sim::HidInterfaceModel> inner, Observer observer)
      : inner_(std::move(inner)), observer_(std::move(observer)) {}

  bool SetFeature(std::span<const std::uint8_t> report) override {
    const bool taken = inner_->SetFeature(report);
    observer_(ReportKind::featureSet, report);
    return taken;
  }
  bool GetFeature(std::span<std::uint8_t> report) override {
    const bool given = inner_->GetFeature(report);
    observer_(ReportKind::featureGet, report);
    return given;
  }
  bool SetOutputReport(std::span<const std::uint8_t> report) override {
    const bool taken = inner_->SetOutputReport(report);
    observer_(ReportKind::output, report);
    return taken;
  }

 private:
  std::shared_ptr<sim::HidInterfaceModel> inner_;
  Observer observer_;
};

}  // namespace bench
