/*
 * Collects a mail message from its setters, shows it as plain text on a full-screen view with
 * Cancel and Send buttons, and stores it as an .eml file. Each setter changes one stored field and
 * redraws the label. Send goes straight to writeAndFinish(), while Cancel first opens a sheet
 * whose answer deletes the draft, saves it or returns to the message. Every ending passes through
 * finish(), which tells the delegate the result. The finished_ flag is shared by these paths, so a
 * message that was sent, saved or deleted is not handled twice.
 */
#include "ui/MFMailComposeViewController.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "MimeMessage.h"
#include "foundation/DeviceFiles.h"
#include "foundation/DeviceProfile.h"
#include "foundation/NSLog.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "ui/UIButton.h"
#include "ui/UILabel.h"
#include "ui/UIScreen.h"
#include "ui/UIView.h"

namespace ui {

using foundation::NSError;

namespace {

constexpr CGFloat kBarHeight = 44;
constexpr CGFloat kButtonWidth = 70;
constexpr CGFloat kMargin = 10;
constexpr unsigned kMessageMode = 0600;
constexpr const char* kTemporaryPrefix = ".message-";

// The separator depends on the text so far, not on the position, so leading empty items leave no
// trace: {"", "a"} gives "a".
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) out += ", ";
        out += item;
    }
    return out;
}

// The errno is stored twice, as the error's code and as its underlying error, and its text becomes
// part of the description.
NSError writeError(int err, std::string_view folder) {
    NSError e;
    e.domain = MFMailComposeErrorDomain;
    e.code = err;
    e.localizedDescription =
        "The message could not be written to " + std::string(folder) + ": " + std::strerror(err) + ".";
    e.userInfo[foundation::NSFilePathErrorKey] = std::string(folder);
    e.userInfo[foundation::NSUnderlyingErrorKey] = err;
    return e;
}

// Writes bytes as a new message file of folder: a temporary file, flushed to the disk, then given its
// final name, which never replaces a message already there. The final name's device path, or the errno.
int writeMessage(std::string_view folderPath, const std::vector<std::uint8_t>& bytes, std::string* writtenPath) {
    int err = 0;
    auto folder = foundation::DeviceFolder::open(folderPath, true, &err);
    // A failed open that leaves err at 0 becomes EIO, because the caller takes 0 to mean that the
    // message was written.
    if (!folder) return err != 0 ? err : EIO;
    // Receives the whole temporary name, prefix included. Only what follows the prefix goes into
    // the final name: ".message-Ab12" written at time 1700000000 becomes "1700000000-Ab12.eml".
    std::string temporary;
    if (int e = folder->writeNewFile(kTemporaryPrefix, bytes, kMessageMode, &temporary); e != 0) return e;
    // The temporary name's random part keeps the final name unique.
    const std::string name = std::to_string(std::time(nullptr)) + "-" +
                             temporary.substr(std::strlen(kTemporaryPrefix)) + ".eml";
    // The link gives the finished file a second name, so a reader never sees a half-written .eml.
    // The result is kept while the temporary name is removed, which happens whether or not the
    // link succeeded.
    const int linked = folder->link(temporary, name);
    (void)folder->remove(temporary);
    if (linked != 0) return linked;
    *writtenPath = folder->devicePath() + "/" + name;
    return 0;
}

}  // namespace

MFMailComposeViewController::MFMailComposeViewController() {
    setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
}

// The sheet is shared and may outlive this screen, so it must not keep a delegate that is gone.
MFMailComposeViewController::~MFMailComposeViewController() {
    if (draftSheet_) draftSheet_->setDelegate(nullptr);
}

// Without a current device profile the answer is false, the same as for a profile with no mail
// account.
bool MFMailComposeViewController::canSendMail() {
    auto profile = foundation::DeviceProfile::current();
    return profile && profile->hasMailAccount();
}

// Replaces the whole list, as the Cc and Bcc setters do. It may be called before the view is
// loaded, since refreshScreen() then does nothing.
void MFMailComposeViewController::setToRecipients(std::vector<std::string> recipients) {
    to_ = std::move(recipients);
    refreshScreen();
}

void MFMailComposeViewController::setCcRecipients(std::vector<std::string> recipients) {
    cc_ = std::move(recipients);
    refreshScreen();
}

void MFMailComposeViewController::setBccRecipients(std::vector<std::string> recipients) {
    bcc_ = std::move(recipients);
    refreshScreen();
}

void MFMailComposeViewController::setSubject(std::string subject) {
    subject_ = std::move(subject);
    refreshScreen();
}

void MFMailComposeViewController::setMessageBody(std::string body, bool isHTML) {
    body_ = std::move(body);
    isHTML_ = isHTML;
    refreshScreen();
}

// Unlike the other setters this one adds to what is there, so adding the same file twice attaches
// it twice.
void MFMailComposeViewController::addAttachmentData(foundation::NSData data, std::string mimeType,
                                                    std::string fileName) {
    attachments_.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
    refreshScreen();
}

// Divides by 1024 until the value is below 1024 or the units run out: 1536 gives "1.5 KB", 1048576
// gives "1.0 MB", and 2048 GB stays "2048.0 GB".
std::string MFMailComposeViewController::sizeText(std::size_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* units[] = {"KB", "MB", "GB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    // Even the largest 64-bit size fits, as "17179869184.0 GB" takes 16 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

// Cc and Bcc share one line, Cc first. The body comes last and isHTML_ is not consulted, so an
// HTML body is listed as its source.
std::vector<std::string> MFMailComposeViewController::displayLines() const {
    std::vector<std::string> lines;
    lines.push_back("To: " + joined(to_));
    std::vector<std::string> copies = cc_;
    copies.insert(copies.end(), bcc_.begin(), bcc_.end());
    lines.push_back("Cc/Bcc: " + joined(copies));
    lines.push_back("Subject: " + subject_);
    for (const MFMailAttachment& attachment : attachments_) {
        lines.push_back("Attachment: " + attachment.fileName + " (" + sizeText(attachment.data.size()) + ")");
    }
    lines.push_back(body_);
    return lines;
}

// The bar's three parts fill the width: at 320 points Cancel takes 0 to 70, the title 70 to 250
// and Send 250 to 320. The text label below is inset by the margin at the sides and bottom.
void MFMailComposeViewController::loadView() {
    const CGRect frame = UIScreen::mainScreen()->applicationFrame();
    auto root = std::make_shared<UIView>(CGRect{{0, 0}, frame.size});
    root->setBackgroundColor(graphics::UIColor::whiteColor());
    root->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
    const CGFloat width = frame.size.width;

    auto title = std::make_shared<UILabel>(CGRect{{kButtonWidth, 0}, {width - 2 * kButtonWidth, kBarHeight}});
    title->setText(std::string("New Message"));
    title->setFont(graphics::UIFont::boldSystemFontOfSize(17));
    title->setTextAlignment(NSTextAlignment::Center);
    title->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth);
    root->addSubview(title);

    auto me = self<MFMailComposeViewController>();
    auto cancelButton = UIButton::buttonWithType(UIButtonType::System);
    cancelButton->setFrame({{0, 0}, {kButtonWidth, kBarHeight}});
    cancelButton->setTitleForState("Cancel", UIControlState::Normal);
    cancelButton->addTargetActionForControlEvents(targetAction(me, &MFMailComposeViewController::cancel),
                                                  UIControlEvents::TouchUpInside);
    root->addSubview(cancelButton);

    auto sendButton = UIButton::buttonWithType(UIButtonType::System);
    sendButton->setFrame({{width - kButtonWidth, 0}, {kButtonWidth, kBarHeight}});
    sendButton->setTitleForState("Send", UIControlState::Normal);
    // The left margin absorbs a change of width, which keeps Send at the right edge.
    sendButton->setAutoresizingMask(UIViewAutoresizing::FlexibleLeftMargin);
    sendButton->addTargetActionForControlEvents(targetAction(me, &MFMailComposeViewController::send),
                                                UIControlEvents::TouchUpInside);
    root->addSubview(sendButton);

    fields_ = std::make_shared<UILabel>(
        CGRect{{kMargin, kBarHeight}, {width - 2 * kMargin, frame.size.height - kBarHeight - kMargin}});
    // Zero means no limit on lines, which the label needs because the whole message is one text
    // with line breaks.
    fields_->setNumberOfLines(0);
    fields_->setLineBreakMode(NSLineBreakMode::ByWordWrapping);
    fields_->setFont(graphics::UIFont::systemFontOfSize(15));
    fields_->setAutoresizingMask(UIViewAutoresizing::FlexibleWidth | UIViewAutoresizing::FlexibleHeight);
    setView(root);
    root->addSubview(fields_);
    // Shows the values that were set before the label existed.
    refreshScreen();
}

// Rebuilds the whole text on each call. The first line always starts with "To: ", so every later
// line, even an empty body, gets its line break.
void MFMailComposeViewController::refreshScreen() {
    if (!fields_) return;
    std::string text;
    for (const std::string& line : displayLines()) {
        if (!text.empty()) text += "\n";
        text += line;
    }
    fields_->setText(text);
}

void MFMailComposeViewController::send() {
    if (finished_) return;
    writeAndFinish(kOutboxPath, MFMailComposeResult::Sent);
}

// An open sheet blocks a second one. Nothing is decided here; the choice arrives in
// actionSheetClickedButtonAtIndex().
void MFMailComposeViewController::cancel() {
    if (finished_ || draftSheet_) return;
    draftSheet_ = std::make_shared<UIActionSheet>(std::nullopt, self<MFMailComposeViewController>(),
                                                  std::string("Cancel"), std::string("Delete Draft"),
                                                  std::vector<std::string>{"Save Draft"});
    draftSheet_->showInView(view());
}

// Moving the sheet out empties draftSheet_, so Cancel can open a new one later. An index other
// than delete or save leaves the message on screen unchanged.
void MFMailComposeViewController::actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, NSInteger buttonIndex) {
    if (&actionSheet != draftSheet_.get()) return;
    // Keep the sheet alive until it has finished dismissing itself.
    auto sheet = std::move(draftSheet_);
    if (buttonIndex == kDeleteDraftIndex) {
        deleteDraft();
    } else if (buttonIndex == kSaveDraftIndex) {
        saveDraft();
    }
}

// The flag is tested again here and in saveDraft() because send() does not look at the sheet and
// may have finished the message while it was open.
void MFMailComposeViewController::deleteDraft() {
    if (finished_) return;
    finish(MFMailComposeResult::Cancelled, std::nullopt);
}

void MFMailComposeViewController::saveDraft() {
    if (finished_) return;
    writeAndFinish(kDraftsPath, MFMailComposeResult::Saved);
}

// Sending and saving differ only in the folder and in the result reported on success.
void MFMailComposeViewController::writeAndFinish(std::string_view folder, MFMailComposeResult success) {
    mime::Message message;
    message.to = to_;
    message.cc = cc_;
    message.bcc = bcc_;
    message.subject = subject_;
    message.body = body_;
    message.isHTML = isHTML_;
    message.date = static_cast<std::int64_t>(std::time(nullptr));
    for (const MFMailAttachment& attachment : attachments_) {
        // Passes a pointer to the stored bytes instead of a copy. The loop variable must stay a
        // reference, or the pointer would dangle before the message is built.
        message.attachments.push_back({&attachment.data, attachment.mimeType, attachment.fileName});
    }
    std::string written;
    const int err = writeMessage(folder, mime::buildMimeMessage(message), &written);
    if (err != 0) {
        NSError error = writeError(err, folder);
        foundation::NSLog("MFMailComposeViewController: %@", error.localizedDescription);
        finish(MFMailComposeResult::Failed, error);
        return;
    }
    // Set before finish(), so the path is already in place when the delegate runs.
    writtenPath_ = written;
    finish(success, std::nullopt);
}

// The flag is set before the delegate is called, so a send or cancel made from inside that call
// does nothing after a success. Dismissing is left to the delegate; without one, the screen
// dismisses itself if it was presented.
void MFMailComposeViewController::finish(MFMailComposeResult result, const std::optional<NSError>& error) {
    // After a failure the message is still there to send or save again.
    finished_ = result != MFMailComposeResult::Failed;
    // Keep this screen alive through the delegate, which may dismiss it and drop the last owner.
    auto keep = self<MFMailComposeViewController>();
    if (auto delegate = mailComposeDelegate()) {
        delegate->mailComposeControllerDidFinishWithResultError(*this, result, error);
    } else if (presentingViewController()) {
        dismissViewControllerAnimatedCompletion(true, nullptr);
    }
}

}  // namespace ui
