#pragma once
// The device a benchmark runs the application on: generated into a temporary folder that goes with the
// object, or with --keep into a folder of the caller's that a later run reuses; the built application
// bundle installed either way.

#include <filesystem>
#include <optional>
#include <string>

#include "devicegen/DeviceGenerator.h"

namespace benchsupport {

class BenchDevice {
public:
    // program names the temporary folder and the error messages. False from ok() (after a message on
    // standard error) when the device cannot be made.
    BenchDevice(const std::string& program, const std::optional<std::filesystem::path>& keep,
                const devicegen::DeviceOptions& options);
    ~BenchDevice();
    BenchDevice(const BenchDevice&) = delete;
    BenchDevice& operator=(const BenchDevice&) = delete;

    bool ok() const { return ok_; }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    bool temporary_ = false;
    bool ok_ = false;
};

}  // namespace benchsupport
