#pragma once
// The mail composer: a screen, presented modally, that shows a message (To, Cc/Bcc, Subject, the body
// and the attachments' names and sizes) with the buttons "Cancel" and "Send".
//
// canSendMail follows the device profile's mail account (DeviceProfile "MailAccount"). Nothing leaves
// the device: Send writes the message as a standard MIME message (multipart/mixed: the body, then each
// attachment in base64 with its MIME type and file name) into the device root's outbox folder
// kOutboxPath; "Save Draft" writes it into kDraftsPath. Each message is a new file "<time>-<random>.eml",
// written under a temporary name in the same folder, flushed to the disk and then renamed, so a reader
// never sees part of a message. Headers are encoded, so a line break in a subject or a file name never
// starts a header of its own.
//
// Cancel shows an action sheet with "Delete Draft", "Save Draft" and "Cancel" (which goes back to the
// message). The delegate's mailComposeControllerDidFinishWithResultError is then told the result:
// Cancelled after "Delete Draft", Saved after "Save Draft", Sent after Send, Failed (with an NSError that
// says why) when the message cannot be written; nothing written stays behind then, and the message can
// be sent or saved again. As on the phone the
// composer stays on screen until the delegate dismisses it; without a delegate it dismisses itself.
//
// The fields may be set before the composer is shown; the front ends and tests press its buttons
// through send(), cancel() and the draft sheet. Owned through std::shared_ptr; the delegate is held
// weakly. Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NSData.h"
#include "foundation/NSError.h"
#include "ui/UIActionSheet.h"
#include "ui/UIViewController.h"

namespace ui {

class MFMailComposeViewController;
class UILabel;

// Numbered as the phone numbers them.
enum class MFMailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

// The error domain of a failed write; the code is the POSIX errno.
inline constexpr const char* MFMailComposeErrorDomain = "MFMailComposeErrorDomain";

class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    // mailComposeController:didFinishWithResult:error: — error is set for Failed only.
    virtual void mailComposeControllerDidFinishWithResultError(MFMailComposeViewController& controller,
                                                               MFMailComposeResult result,
                                                               const std::optional<foundation::NSError>& error) = 0;
};

struct MFMailAttachment {
    foundation::NSData data;
    std::string mimeType;
    std::string fileName;
};

class MFMailComposeViewController : public UIViewController, public UIActionSheetDelegate {
public:
    // Where sent messages and saved drafts go (device paths).
    static constexpr std::string_view kOutboxPath = "/var/mobile/Library/Mail/Outbox";
    static constexpr std::string_view kDraftsPath = "/var/mobile/Library/Mail/Drafts";

    static bool canSendMail();

    MFMailComposeViewController();
    ~MFMailComposeViewController() override;

    std::shared_ptr<MFMailComposeViewControllerDelegate> mailComposeDelegate() const { return delegate_.lock(); }
    void setMailComposeDelegate(const std::shared_ptr<MFMailComposeViewControllerDelegate>& delegate) {
        delegate_ = delegate;
    }

    void setToRecipients(std::vector<std::string> recipients);
    void setCcRecipients(std::vector<std::string> recipients);
    void setBccRecipients(std::vector<std::string> recipients);
    void setSubject(std::string subject);
    // setMessageBody:isHTML:
    void setMessageBody(std::string body, bool isHTML);
    // addAttachmentData:mimeType:fileName:
    void addAttachmentData(foundation::NSData data, std::string mimeType, std::string fileName);

    const std::vector<std::string>& toRecipients() const { return to_; }
    const std::vector<std::string>& ccRecipients() const { return cc_; }
    const std::vector<std::string>& bccRecipients() const { return bcc_; }
    const std::string& subject() const { return subject_; }
    const std::string& messageBody() const { return body_; }
    bool isHTML() const { return isHTML_; }
    const std::vector<MFMailAttachment>& attachments() const { return attachments_; }

    // --- the buttons, for the front ends and tests
    // Send: writes the message into the outbox and tells the delegate Sent (or Failed).
    void send();
    // Cancel: shows the draft sheet (the composer must be in a window).
    void cancel();
    // The draft sheet while it is shown, else none. Its buttons: kDeleteDraftIndex, kSaveDraftIndex and
    // its cancel button (back to the message).
    std::shared_ptr<UIActionSheet> draftSheet() const { return draftSheet_; }
    static constexpr NSInteger kDeleteDraftIndex = 0;
    static constexpr NSInteger kSaveDraftIndex = 1;
    // What the draft sheet's buttons do.
    void deleteDraft();
    void saveDraft();

    // The device path of the message last written (sent or saved), none before.
    const std::optional<std::string>& writtenMessagePath() const { return writtenPath_; }
    // Whether the delegate has been told a result other than Failed (the buttons then do nothing).
    bool isFinished() const { return finished_; }

    // The lines the screen shows ("To: ...", "Cc/Bcc: ...", "Subject: ...", the attachments as
    // "<name> (<size>)", then the body as text), for the terminal front end and tests.
    std::vector<std::string> displayLines() const;
    // An attachment's size as the screen shows it ("512 bytes", "1.2 KB", "200.0 MB").
    static std::string sizeText(std::size_t bytes);

    void loadView() override;

    void actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, NSInteger buttonIndex) override;

private:
    void writeAndFinish(std::string_view folder, MFMailComposeResult success);
    void finish(MFMailComposeResult result, const std::optional<foundation::NSError>& error);
    void refreshScreen();

    std::weak_ptr<MFMailComposeViewControllerDelegate> delegate_;
    std::vector<std::string> to_;
    std::vector<std::string> cc_;
    std::vector<std::string> bcc_;
    std::string subject_;
    std::string body_;
    bool isHTML_ = false;
    std::vector<MFMailAttachment> attachments_;
    std::shared_ptr<UIActionSheet> draftSheet_;
    std::optional<std::string> writtenPath_;
    bool finished_ = false;
    std::shared_ptr<UILabel> fields_;
};

}  // namespace ui
