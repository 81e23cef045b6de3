#pragma once
// What the content list's menus and start-up ask of the queue list (AppDelegate::queueList()), so that
// the content list needs no header of the queue list's own. QueueTableViewController implements it.
// Main thread only.

namespace delvo {

class QueueList {
public:
    virtual ~QueueList() = default;
    // YES while the queue list removes or changes queued files in the background; the content list
    // then opens with its load screen.
    [[nodiscard]] virtual bool queueIsProcessing() const = 0;
    // The action menu's "Remove selected": removes the queue list's selected files.
    virtual void removeSelectedDelvoFilesFromQueue() = 0;
};

}  // namespace delvo
