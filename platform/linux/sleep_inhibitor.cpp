/*
 * Takes systemd-logind inhibitor locks through a private system-bus connection. Take drops any
 * locks held, opens and registers the connection, and asks Inhibit for the main lock. Only if that
 * is granted does it ask a second time for the lid switch, then it closes the connection. The
 * locks live on only as the two descriptors, which Release, and so the destructor, closes.
 */
#include "platform/linux/sleep_inhibitor.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <cstdlib>

namespace linux_power {
namespace {

constexpr int kAnswerTimeoutMs = 1000;
// Used when DBUS_SYSTEM_BUS_ADDRESS is unset or empty.
constexpr char kDefaultSystemBus[] = "unix:path=/run/dbus/system_bus_socket";

std::string Described(const DBusError& error) {
  // The reason used when a call gave no descriptor without setting an error.
  if (!dbus_error_is_set(&error)) return "no answer";
  return std::string(error.name) + ": " + (error.message != nullptr ? error.message : "");
}

// The lock's descriptor, or -1 with why.
int AskLogind(DBusConnection* bus, const char* what, std::string& why) {
  DBusMessage* call =
      dbus_message_new_method_call("org.freedesktop.login1", "/org/freedesktop/login1",
                                   "org.freedesktop.login1.Manager", "Inhibit");
  if (call == nullptr) {
    why = "out of memory";
    return -1;
  }
  // dbus_message_append_args takes the addresses of char pointers, so the constants are held in
  // locals.
  const char* who = kInhibitWho;
  const char* reason = kInhibitWhy;
  const char* mode = kInhibitMode;
  dbus_message_append_args(call, DBUS_TYPE_STRING, &what, DBUS_TYPE_STRING, &who, DBUS_TYPE_STRING,
                           &reason, DBUS_TYPE_STRING, &mode, DBUS_TYPE_INVALID);
  // No interactive authorisation: an update never waits on a password dialog.
  dbus_message_set_allow_interactive_authorization(call, FALSE);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply =
      dbus_connection_send_with_reply_and_block(bus, call, kAnswerTimeoutMs, &error);
  dbus_message_unref(call);
  int fd = -1;
  if (reply != nullptr) {
    // On a failed read fd is set back to -1, so a partly filled value is never taken for a lock.
    if (!dbus_message_get_args(reply, &error, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID)) fd = -1;
    dbus_message_unref(reply);
  }
  if (fd < 0) why = "logind gave no inhibitor: " + Described(error);
  dbus_error_free(&error);
  return fd;
}

}  // namespace

SleepInhibitor::~SleepInhibitor() {
  Release();
}

bool SleepInhibitor::Take(std::string& why) {
  // Drops locks from an earlier Take, so that calling it again leaks no descriptor.
  Release();
  dbus_threads_init_default();
  DBusError error;
  dbus_error_init(&error);
  // A connection of its own, closed at once: nothing of D-Bus stays behind the lock. The
  // address is read at every call, where libdbus's own lookup reads it once a process.
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  DBusConnection* bus = dbus_connection_open_private(
      address != nullptr && *address != '\0' ? address : kDefaultSystemBus, &error);
  // A private connection has to register itself on the bus before it can call methods; failing
  // that, it is closed and dropped at once.
  if (bus != nullptr && !dbus_bus_register(bus, &error)) {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    bus = nullptr;
  }
  if (bus == nullptr) {
    why = "no system bus: " + Described(error);
    dbus_error_free(&error);
    return false;
  }
  // Keeps a dropped bus from ending the process.
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  fd_ = AskLogind(bus, kInhibitWhat, why);
  if (fd_ >= 0) {
    // The lid lock's refusal reason is discarded: the main lock stands either way, and HoldsTheLid
    // reports the outcome.
    std::string lidWhy;
    lidFd_ = AskLogind(bus, kInhibitLidWhat, lidWhy);
  }
  // Closing the connection does not end the locks: logind keeps them until their descriptors are
  // closed.
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return fd_ >= 0;
}

void SleepInhibitor::Release() {
  // Closing a descriptor hands its lock back to logind.
  if (fd_ >= 0) close(fd_);
  if (lidFd_ >= 0) close(lidFd_);
  fd_ = -1;
  lidFd_ = -1;
}

}  // namespace linux_power
