/*
 * Sends the second firmware image to a model 2 8K receiver over output reports and posts the
 * worker's final result. It reopens the handles on UpgradeState.currentDevicePath, which the 8K
 * start set to the receiver's output path.
 */
#include "update/output_report_stage.h"

#include <optional>

#include "platform/hid.h"
#include "state/upgrade_state.h"
#include "update/firmware_catalogue.h"
#include "update/ota_messages.h"
#include "update/output_report_stream.h"

namespace {

bool SendSecondImage() {
  CloseHandlePair();
  const std::wstring& path = UpgradeState.currentDevicePath;
  // An empty path fails before any handle is reopened, so the handles closed above stay closed.
  if (path.empty()) return false;
  OpenHandlePair(path);
  const std::optional<FirmwareImage> image = LoadFirmwareImage(kImageReceiver8KModel2Second);
  // An empty image would leave the receiver without its second image: not a success.
  if (!image || image->size == 0) return false;
  return SendOutputReportImage({image->data, image->size});
}

}  // namespace

void RunOutputReportStage() {
  if (!SendSecondImage()) {
    PostToMainDialog(WM_OTA_RESULT, 0, kResultOutputReportStage);
    return;
  }
  PostToMainDialog(WM_OTA_RESULT, 1, 0);
}
