#pragma once
// A filter parsed from the platform's predicate format text. The forms read: comparisons of a key path
// with a constant, a %@ argument or another key path (==, =, !=, <>, <, <=, =<, >, >=, =>, BEGINSWITH,
// ENDSWITH, CONTAINS, each of the last three optionally with [c] for case-insensitive); AND/&&, OR/||,
// NOT/!; parentheses; TRUEPREDICATE and FALSEPREDICATE. Key paths: attribute names, to-one steps
// ("id3tag.album"), a to-many relationship's "@count", "self" and %K arguments. Constants: 'single' or
// "double" quoted strings (with \ escapes), numbers, YES/NO/TRUE/FALSE, nil/NULL.
//
// A fetch runs a predicate as SQL in the store; evaluateWithObject: runs it on an object in memory (for
// a context's unsaved changes). Immutable once parsed; safe to share.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "coredata/CoreDataFwd.h"
#include "coredata/Value.h"

namespace coredata {

struct PredicateNode;

class NSPredicate {
public:
    // predicateWithFormat: — raises NSInvalidArgumentException ("Unable to parse the format string
    // ...") for a text that does not parse or has fewer arguments than it asks for.
    static std::shared_ptr<NSPredicate> predicateWithFormat(std::string_view format, std::vector<Value> arguments = {});

    // The predicate's text, arguments filled in.
    std::string predicateFormat() const;
    // evaluateWithObject: — raises NSUndefinedKeyException for a key path the object lacks.
    bool evaluateWithObject(NSManagedObject& object) const;

    const PredicateNode& root() const { return *root_; }
    explicit NSPredicate(std::shared_ptr<const PredicateNode> root) : root_(std::move(root)) {}

private:
    std::shared_ptr<const PredicateNode> root_;
};

// The parsed form, for the store's SQL translation.
struct PredicateNode {
    enum class Kind { True, False, And, Or, Not, Comparison };
    enum class Operator { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, BeginsWith, EndsWith, Contains };
    struct Operand {
        bool isKeyPath = false;
        std::vector<std::string> keyPath;  // components; {"self"} for the object itself
        Value constant;
    };
    Kind kind = Kind::True;
    std::vector<std::shared_ptr<const PredicateNode>> children;
    Operator op = Operator::Equal;
    bool caseInsensitive = false;
    Operand lhs, rhs;
};

}  // namespace coredata
