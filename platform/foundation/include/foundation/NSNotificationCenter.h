#pragma once
// The notification centre: observers registered by name (or for every name), optionally only for one
// sender, receive the notifications posted to that centre, synchronously on the posting thread, in the
// order in which they were registered.
//
// An observer stays registered as long as the NotificationToken that addObserver... returned (or was
// moved to) lives; destroying the token, or removeObserver, ends it. So an object that observes keeps
// its token as a member, declared after everything its block uses, so that the token goes first.
//
// Thread-safety: every operation may be called from any thread. Observers removed during a post are not
// called afterwards; removal from another thread waits until a call of that observer that is running
// ends, so once removeObserver or the token's destructor returns, the block is not running and will
// not run again (a block may remove itself, or others, while it runs).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "foundation/PlistValue.h"

namespace foundation {

// What a notification's object and an observer's sender filter hold: an object's identity. A
// notification keeps its object alive while it is delivered (as the phone retains it); a sender filter
// holds it weakly, and a filter whose object is gone matches nothing. nil (empty) is no object.
class NotificationObject {
public:
    NotificationObject() = default;
    NotificationObject(std::nullptr_t) {}
    template <class T>
    NotificationObject(std::shared_ptr<T> object)
        : object_(std::const_pointer_cast<std::remove_const_t<T>>(std::move(object))),
          type_(object_ ? &typeid(std::remove_const_t<T>) : nullptr) {}
    // A text as the object, as the phone posts a changed setting's key. Each call makes a new object.
    explicit NotificationObject(std::string text) : NotificationObject(std::make_shared<std::string>(std::move(text))) {}

    explicit operator bool() const { return object_ != nullptr; }
    const void* identity() const { return object_.get(); }
    // The object as T when it was made from a std::shared_ptr<T> (exactly T); otherwise empty.
    template <class T>
    std::shared_ptr<T> as() const {
        if (!type_ || *type_ != typeid(std::remove_const_t<T>)) return nullptr;
        return std::static_pointer_cast<T>(object_);
    }
    // The text of an object made from text; otherwise null.
    const std::string* asString() const { return as<std::string>().get(); }
    // Identity, as the phone compares senders.
    bool operator==(const NotificationObject& other) const { return object_ == other.object_; }

private:
    friend class NSNotificationCenter;
    std::shared_ptr<void> object_;
    const std::type_info* type_ = nullptr;
};

// A posted notification. Subclasses may carry more (a framework's typed payload); observers receive the
// object that was posted and may dynamic_cast it.
class NSNotification {
public:
    NSNotification(std::string name, NotificationObject object = {},
                   std::optional<PlistValue::Dictionary> userInfo = std::nullopt)
        : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}
    virtual ~NSNotification() = default;

    const std::string& name() const { return name_; }
    const NotificationObject& object() const { return object_; }
    const std::optional<PlistValue::Dictionary>& userInfo() const { return userInfo_; }

private:
    std::string name_;
    NotificationObject object_;
    std::optional<PlistValue::Dictionary> userInfo_;
};

// One observer's registration; it ends when the token is destroyed. Move-only.
class [[nodiscard]] NotificationToken {
public:
    NotificationToken() = default;
    NotificationToken(NotificationToken&&) noexcept = default;
    NotificationToken& operator=(NotificationToken&& other) noexcept;
    ~NotificationToken() { remove(); }

    // Ends the registration now; harmless when already ended.
    void remove();
    bool isActive() const { return entry_ != nullptr; }

    struct Registry;
    struct Entry;

private:
    friend class NSNotificationCenter;
    NotificationToken(std::weak_ptr<Registry> registry, std::shared_ptr<Entry> entry)
        : registry_(std::move(registry)), entry_(std::move(entry)) {}
    std::weak_ptr<Registry> registry_;
    std::shared_ptr<Entry> entry_;
};

class NSNotificationCenter {
public:
    using Block = std::function<void(const NSNotification&)>;

    // The process's centre; it lives as long as the process.
    static NSNotificationCenter& defaultCenter();

    // A centre of its own (tests, or a framework's private one). Tokens may outlive it.
    NSNotificationCenter();
    ~NSNotificationCenter();
    NSNotificationCenter(const NSNotificationCenter&) = delete;
    NSNotificationCenter& operator=(const NSNotificationCenter&) = delete;

    // addObserverForName:object:queue:usingBlock: with no queue. name none: every notification; sender
    // empty: from any sender, else only notifications whose object is that sender (by identity).
    NotificationToken addObserverForNameObjectUsingBlock(std::optional<std::string> name, const NotificationObject& sender,
                                                         Block block);
    void removeObserver(NotificationToken& token) { token.remove(); }

    // Calls every matching observer before returning.
    void postNotification(const NSNotification& notification);
    void postNotificationNameObject(std::string name, NotificationObject object);
    void postNotificationNameObjectUserInfo(std::string name, NotificationObject object,
                                            std::optional<PlistValue::Dictionary> userInfo);

private:
    std::shared_ptr<NotificationToken::Registry> registry_;
};

}  // namespace foundation
