// E-mail of found files: one file attached, several as one zip archive.
#include "DelvoEngine/ContentTableViewController.h"

namespace delvo {

void ContentTableViewController::sendDelvoFilesViaEmail(const std::vector<std::string>&) {}
std::optional<std::string> ContentTableViewController::fileMIMEType(const std::string&) { return std::nullopt; }

}  // namespace delvo
