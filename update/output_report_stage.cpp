#include "update/output_report_stage.h"

#include <optional>

#include "platform/hid.h"
#include "texts/texts.h"
#include "update/firmware_catalogue.h"
#include "update/output_report_stream.h"
#include "update/upgrade_state.h"
#include "update/upgrade_view.h"

bool RunOutputReportStage(UpgradeView& view) {
  const auto fail = [&view] {
    view.SetStatusText(std::wstring(texts::Text(texts::TextId::receiver8KUpgradeFailed)));
    return false;
  };
  CloseHandlePair();
  const std::wstring& path = UpgradeState.currentDevicePath;
  if (path.empty()) return fail();
  OpenHandlePair(path);
  const std::optional<FirmwareImage> image = LoadFirmwareImage(kImageReceiver8KModel2Second);
  // An empty image would leave the receiver without its second image: not a success.
  if (!image || image->size == 0) return fail();
  if (!SendOutputReportImage({image->data, image->size})) return fail();
  return true;
}
