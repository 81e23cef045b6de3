#include "FuzzDevice.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "foundation/DeviceRoot.h"

namespace fuzzsupport {

namespace {

std::filesystem::path makeRoot() {
    std::filesystem::path base = std::filesystem::temp_directory_path() / "lumarc-fuzz-XXXXXX";
    std::string templ = base.string();
    if (!mkdtemp(templ.data())) std::abort();
    // A folder where the system log's file would be: NSLog cannot open it, so millions of inputs do
    // not grow a log file (messages still go to standard error).
    std::filesystem::create_directories(std::filesystem::path(templ) / "private/var/log/lumarc.log");
    foundation::DeviceRoot::setCurrent(templ);
    return templ;
}

}  // namespace

const std::filesystem::path& deviceRoot() {
    static const std::filesystem::path root = makeRoot();
    static const struct Remover {
        ~Remover() {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        }
    } remover;
    return root;
}

void writeDeviceFile(std::string_view devicePath, const uint8_t* data, size_t size) {
    std::filesystem::path host = deviceRoot() / std::filesystem::path(devicePath).relative_path();
    std::error_code ec;
    std::filesystem::create_directories(host.parent_path(), ec);
    if (ec) return;  // a file where a folder should be: inputs may name both
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzzsupport
