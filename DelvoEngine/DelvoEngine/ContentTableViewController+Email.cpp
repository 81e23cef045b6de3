// E-mail of found files: one file attached, several as one zip archive.
#include "DelvoEngine/ContentTableViewController.h"
#include "DelvoEngine/DelvoLocalizedString.h"
#include "DelvoEngine/ProductFamily.h"
#include "DelvoEngine/UniqueFileNames.h"
#include "foundation/Format.h"
#include "foundation/NSBundle.h"
#include "foundation/NSData.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/UTType.h"
#include "kit/ZipArchive.h"

namespace delvo {

using foundation::NSString;

namespace {

std::optional<std::string> infoString(std::string_view key) {
    auto bundle = foundation::NSBundle::mainBundle();
    auto value = bundle ? bundle->objectForInfoDictionaryKey(key) : std::nullopt;
    return value ? value->stringValue() : std::nullopt;
}

std::optional<std::string> bundleIdentifier() {
    auto bundle = foundation::NSBundle::mainBundle();
    return bundle ? bundle->bundleIdentifier() : std::nullopt;
}

std::string mainText(std::string_view key) {
    auto bundle = foundation::NSBundle::mainBundle();
    return bundle ? bundle->localizedStringForKeyValueTable(key, "", std::nullopt) : std::string(key);
}

// The archive of several files; its path, whether or not every step succeeded (each failure is logged).
std::string writeArchive(const std::vector<std::string>& paths) {
    const std::string parent = foundation::NSTemporaryDirectory() + foundation::formatText("%@", bundleIdentifier());
    const std::string folder = parent + "/zip/";
    // The export of the product may not have made the bundle's temporary folder yet; an existing folder is fine.
    (void)foundation::mkdir(parent, 0755);
    (void)foundation::mkdir(folder, 0755);
    std::string archive = folder + foundation::formatText("%@Files.zip", infoString("CFBundleDisplayName"));

    kit::ZipArchive zip;
    if (!zip.createZipFile(archive)) foundation::NSLog("Error creating zip archive");
    // Two files of one name would unpack as one: the later ones get " (2)", " (3)", ...
    UniqueFileNames names;
    for (const auto& path : paths)
        if (!zip.addFileToZip(path, names.claim(NSString::lastPathComponent(path))))
            foundation::NSLog("Error adding file to zip archive");
    if (!zip.closeZipFile()) foundation::NSLog("Error closing zip archive");
    return archive;
}

std::int64_t fileSize(const std::string& path) {
    std::optional<foundation::NSError> error;
    const auto attributes = foundation::NSFileManager::defaultManager()->attributesOfItemAtPathError(path, &error);
    if (!attributes) return 0;
    auto it = attributes->find(foundation::NSFileSize);
    return it == attributes->end() ? 0 : it->second.integerValue();
}

}  // namespace

void ContentTableViewController::sendDelvoFilesViaEmail(const std::vector<std::string>& paths) {
    if (!ui::MFMailComposeViewController::canSendMail()) {
        auto alert = std::make_shared<ui::UIAlertView>(DelvoLocalizedString("Error"),
                                                       DelvoLocalizedString("Email not available."), nullptr,
                                                       DelvoLocalizedString("OK"));
        alert->show();
        return;
    }
    if (paths.empty()) return;
    const std::string attachment = paths.size() >= 2 ? writeArchive(paths) : paths.front();

    if (fileSize(attachment) > kEmailSizeWarningLimit) {
        // The mail is prepared at once; the warning does not wait for an answer.
        auto alert = std::make_shared<ui::UIAlertView>(
            DelvoLocalizedString("Warning"), DelvoLocalizedString("File may be too large. Proceed with caution."),
            self<ContentTableViewController>(), DelvoLocalizedString("OK"));
        alert->show();
    }

    auto composer = std::make_shared<ui::MFMailComposeViewController>();
    composer->setMailComposeDelegate(self<ContentTableViewController>());
    const std::string name = NSString::lastPathComponent(attachment);
    composer->setSubject(name);
    if (auto data = foundation::dataWithContentsOfMappedFile(attachment))
        composer->addAttachmentData(std::move(*data), fileMIMEType(attachment).value_or("application/octet-stream"),
                                    name);

    std::string body = foundation::formatText("File sent using %@", infoString("CFBundleName")) + "\n";
    if (auto repository = ProductFamily::load().text(ProductFamily::kPackageRepositoryAddress))
        body += *repository + "/package/" + bundleIdentifier().value_or("");
    composer->setMessageBody(body, true);
    presentModalViewControllerAnimated(composer, true);
}

std::optional<std::string> ContentTableViewController::fileMIMEType(const std::string& path) {
    const std::string extension = NSString::pathExtension(path);
    if (extension.empty()) return std::nullopt;
    const auto identifier =
        foundation::UTTypeCreatePreferredIdentifierForTag(foundation::kUTTagClassFilenameExtension, extension);
    if (!identifier) return std::nullopt;
    return foundation::UTTypeCopyPreferredTagWithClass(*identifier, foundation::kUTTagClassMIMEType);
}

void ContentTableViewController::mailComposeControllerDidFinishWithResultError(
    ui::MFMailComposeViewController&, ui::MFMailComposeResult result, const std::optional<foundation::NSError>& error) {
    foundation::NSLog("mailComposeController:didFinishWithResult:error:");
    switch (result) {
        case ui::MFMailComposeResult::Cancelled: foundation::NSLog("cancelled"); break;
        case ui::MFMailComposeResult::Saved: foundation::NSLog("saved"); break;
        case ui::MFMailComposeResult::Sent: foundation::NSLog("sent"); break;
        case ui::MFMailComposeResult::Failed: {
            auto alert = std::make_shared<ui::UIAlertView>(
                mainText("Error sending email!"),
                error ? std::optional<std::string>(error->localizedDescription) : std::nullopt, nullptr,
                mainText("Error"));
            alert->show();
            break;
        }
    }
    dismissModalViewControllerAnimated(true);
}

}  // namespace delvo
