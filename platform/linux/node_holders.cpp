/*
 * Finds the other processes that hold given device nodes open by matching device numbers, not
 * paths. The requested paths are first stat'ed into (device number, path) pairs. Then each numeric
 * entry under procRoot other than this process has its fd directory walked, and each descriptor is
 * stat'ed through its link. Matches are collected per process in a set, named by the process's
 * comm, and finally sorted by pid and then node.
 */
#include "platform/linux/node_holders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

namespace hidraw {
namespace {

using DirHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

DirHandle OpenDir(const std::string& path) {
  return DirHandle(opendir(path.c_str()), closedir);
}

// A process id, or 0 for any other entry.
int PidOf(const char* name) {
  char* end = nullptr;
  const long pid = std::strtol(name, &end, 10);
  // The whole name must be a positive decimal: "1234" gives 1234, while "self" or "12a" gives 0,
  // so such entries are skipped.
  return end != name && *end == '\0' && pid > 0 ? static_cast<int>(pid) : 0;
}

std::string CommandName(const std::string& processDir) {
  std::ifstream comm(processDir + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

std::vector<NodeHolder> OtherHoldersOf(const std::vector<std::string>& nodes,
                                       const std::string& procRoot) {
  std::vector<std::pair<dev_t, std::string>> wanted;
  for (const std::string& node : nodes) {
    struct stat info {};
    // A node that is missing, or is not a character device, is dropped here, so nobody is reported
    // as holding it.
    if (stat(node.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) {
      wanted.emplace_back(info.st_rdev, node);
    }
  }
  std::vector<NodeHolder> holders;
  if (wanted.empty()) return holders;
  const DirHandle proc = OpenDir(procRoot);
  if (!proc) return holders;
  const int self = getpid();
  while (const dirent* entry = readdir(proc.get())) {
    const int pid = PidOf(entry->d_name);
    if (pid == 0 || pid == self) continue;
    const std::string processDir = procRoot + "/" + entry->d_name;
    // Another user's descriptors are closed to this one (EACCES): passed over.
    const DirHandle fds = OpenDir(processDir + "/fd");
    if (!fds) continue;
    // A set, so that two descriptors of one process on the same node give one entry.
    std::set<std::string> held;
    while (const dirent* fd = readdir(fds.get())) {
      if (fd->d_name[0] == '.') continue;
      struct stat info {};
      // stat follows the descriptor's link to the device itself. A descriptor closed since readdir
      // fails here and is skipped.
      if (stat((processDir + "/fd/" + fd->d_name).c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
        continue;
      }
      // Two wanted paths naming the same device both match, each giving its own entry.
      for (const auto& [device, node] : wanted) {
        if (info.st_rdev == device) held.insert(node);
      }
    }
    if (held.empty()) continue;
    const std::string name = CommandName(processDir);
    for (const std::string& node : held) holders.push_back({pid, name, node});
  }
  // readdir's order is unspecified, so the result is put in order explicitly.
  std::sort(holders.begin(), holders.end(), [](const NodeHolder& a, const NodeHolder& b) {
    return std::tie(a.pid, a.node) < std::tie(b.pid, b.node);
  });
  return holders;
}

}  // namespace hidraw
