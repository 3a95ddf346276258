#pragma once
// Volume facts from Qt's storage information, for systems without a mount table of their own
// here (Windows, macOS, other Unix systems). Each volume is asked once per snapshot and kept by
// its device number; the system files add their identity facts on top.

#include <map>

#include "platform/volume_facts.hpp"

namespace corvane::platform {

class QtVolumeFacts : public VolumeFacts {
 public:
  explicit QtVolumeFacts(System system) : system_(system) {}
  System system() const override { return system_; }
  std::string resolve(const std::string& path) override;
  FileStatus status(const std::string& path) override;
  bool exists(const std::string& path) override;
  StorageFacts storage(const std::string& path, std::optional<uint64_t> device) override;

 private:
  System system_;
  std::multimap<uint64_t, StorageFacts> by_device_;
};

}  // namespace corvane::platform
