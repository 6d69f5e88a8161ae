/*
 * Builds a receiver and the boot-mode device that replaces it on the same place. The OtaDevice's
 * boot-switch callback schedules on the clock the receiver's unplug and removal broadcast, then
 * the boot device's plug and arrival broadcasts. The HID plug can be delayed past the arrival
 * broadcasts.
 */
#include "sim/devices/restarting_receiver.h"

#include "sim/clock/virtual_clock.h"
#include "sim/devices/device_layouts.h"
#include "sim/devices/identity_device.h"

namespace sim {

std::wstring UsbInterfaceName(const UsbDevice& device) {
  // Each backslash of the instance id becomes '#', then the "\\?\" prefix and a fixed GUID suffix
  // are added. For example, "USB\A\1" becomes "\\?\USB#A#1#{…}".
  std::wstring id = device.instanceId;
  for (auto& c : id) {
    if (c == L'\\') c = L'#';
  }
  return L"\\\\?\\" + id + L"#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
}

RestartingReceiver MakeRestartingReceiver(const UsbPlace& place, RestartOptions options,
                                          DeviceBroadcast broadcast) {
  RestartingReceiver result;
  result.boot = std::make_shared<BootModeDevice>(options.boot);
  UsbPlace bootPlace = place;
  if (!options.bootKeepsSerial) bootPlace.serial.clear();
  result.bootDevice = MakeBootModeReceiver(bootPlace, {.ota = result.boot});

  // What the restart needs of the receiver: its paths and name, not its models, which
  // hold this very callback.
  auto leaving = std::make_shared<UsbDevice>();
  const UsbDevice arriving = result.bootDevice;
  // The restart runs later on the clock, never under the bus lock the switch arrives in.
  options.ota.onBootSwitch = [leaving, arriving, options, broadcast] {
    Schedule(options.leaveAfterMs, [leaving, broadcast] {
      UnplugUsbDevice(*leaving);
      broadcast(kDeviceRemoveComplete, UsbInterfaceName(*leaving));
    });
    if (!options.comesBack) return;
    // Both delays run from the boot switch, not one after the other.
    Schedule(options.returnAfterMs, [arriving, options, broadcast] {
      // With a HID delay, the arrival broadcasts go out before the device is plugged.
      if (options.hidDelayMs == 0) PlugUsbDevice(arriving);
      for (int i = 0; i < options.arrivalBroadcasts; ++i) {
        broadcast(kDeviceArrival, UsbInterfaceName(arriving));
      }
      if (options.hidDelayMs != 0) {
        Schedule(options.hidDelayMs, [arriving] { PlugUsbDevice(arriving); });
      }
    });
  };
  result.ota = std::make_shared<OtaDevice>(options.ota);
  const DeviceModels models{.ota = result.ota,
                            .identity = std::make_shared<IdentityDevice>(
                                IdentityDeviceOptions{.answer = ReceiverIdentityAnswer(2, 0xF0)})};
  result.receiver =
      options.composite ? MakeCompositeReceiver(place, models) : MakeReceiver(place, models);
  *leaving = result.receiver;
  // Clearing the models keeps the callback's copy from owning the OtaDevice, which itself owns the
  // callback.
  for (auto& description : leaving->interfaces) description.model = nullptr;
  return result;
}

}  // namespace sim
