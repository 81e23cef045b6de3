/*
 * Parses predicate format strings into a tree, prints such trees and evaluates them against
 * managed objects. The parser descends recursively with one token in hand: OR binds loosest, then
 * AND, then NOT, parentheses and comparisons. Arguments for %@ and %K are built into the tree as
 * they are met. After parsing the tree is only read, by two recursive walks. Syntax errors and
 * missing arguments throw, while an ordering test on operands of different kinds is simply false.
 */
#include "coredata/NSPredicate.h"

#include <cctype>

#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectID.h"
#include "foundation/NSException.h"
#include "foundation/NSString.h"

namespace coredata {

using foundation::PlistValue;
using Node = PredicateNode;

namespace {

// End is the default type, so a reset token already means end of input. For strings and flags,
// text holds the content without its quotes or brackets.
struct Token {
    enum class T { End, Word, String, Number, Arg, KeyArg, LParen, RParen, Op, Flag };
    T type = T::End;
    std::string text;
};

class Parser {
public:
    // Reading one token up front sets the rule for the parse methods: tok_ is the next token not
    // yet consumed. The format is held as a view, so its text must outlive the parser.
    Parser(std::string_view text, std::vector<Value> args) : text_(text), args_(std::move(args)) { next(); }

    std::shared_ptr<const Node> parse() {
        auto n = parseOr();
        // Tokens left over after a complete predicate are an error, as in "a == 1 b".
        if (tok_.type != Token::T::End) fail();
        return n;
    }

private:
    [[noreturn]] void fail() {
        throw foundation::NSException("NSInvalidArgumentException",
                                      "Unable to parse the format string \"" + std::string(text_) + "\"");
    }

    // The dot is included so that a key path such as a.b arrives as one token, and bytes from 0x80
    // up so that UTF-8 names are not cut apart.
    static bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '.' || c == '$' || (static_cast<unsigned char>(c) >= 0x80); }

    void next() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        // Resetting first means that running out of text leaves an End token.
        tok_ = {};
        if (pos_ >= text_.size()) return;
        char c = text_[pos_];
        if (c == '(') { tok_ = {Token::T::LParen, "("}; ++pos_; return; }
        if (c == ')') { tok_ = {Token::T::RParen, ")"}; ++pos_; return; }
        if (c == '[') {
            // Takes everything up to the closing bracket; parseComparison decides which letters
            // are allowed.
            auto end = text_.find(']', pos_);
            if (end == std::string_view::npos) fail();
            tok_ = {Token::T::Flag, std::string(text_.substr(pos_ + 1, end - pos_ - 1))};
            pos_ = end + 1;
            return;
        }
        if (c == '%') {
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '@') { tok_ = {Token::T::Arg, "%@"}; pos_ += 2; return; }
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == 'K') { tok_ = {Token::T::KeyArg, "%K"}; pos_ += 2; return; }
            fail();
        }
        if (c == '\'' || c == '"') {
            std::string s;
            ++pos_;
            while (true) {
                if (pos_ >= text_.size()) fail();
                char d = text_[pos_++];
                if (d == c) break;
                if (d == '\\') {
                    if (pos_ >= text_.size()) fail();
                    char e = text_[pos_++];
                    // Only n and t have a special meaning after a backslash. Any other character
                    // stands for itself, which is how a quote or a backslash gets into a string.
                    s += e == 'n' ? '\n' : (e == 't' ? '\t' : e);
                } else {
                    s += d;
                }
            }
            tok_ = {Token::T::String, s};
            return;
        }
        // Longer operators must come before their own prefixes. If "<" were tried first, "<="
        // would be read as "<" followed by a stray "=".
        static const char* ops[] = {"==", "!=", "<>", "<=", "=<", ">=", "=>", "&&", "||", "=", "<", ">", "!"};
        for (const char* op : ops) {
            std::string_view o(op);
            if (text_.substr(pos_, o.size()) == o) {
                tok_ = {Token::T::Op, std::string(o)};
                pos_ += o.size();
                return;
            }
        }
        // Tried before words, because digits are word characters too. A sign belongs to the number
        // only if a digit follows it directly.
        if (std::isdigit(static_cast<unsigned char>(c)) || ((c == '-' || c == '+') && pos_ + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
            std::size_t j = pos_ + 1;
            while (j < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[j])) || text_[j] == '.' || text_[j] == 'e' || text_[j] == 'E')) ++j;
            tok_ = {Token::T::Number, std::string(text_.substr(pos_, j - pos_))};
            pos_ = j;
            return;
        }
        // The # stays in the token, so "#and" does not match the keyword AND; parseOperand removes
        // it later. A lone # ends up as an empty key and fails there.
        if (wordChar(c) || c == '#') {
            std::size_t j = pos_ + (c == '#' ? 1 : 0);
            while (j < text_.size() && wordChar(text_[j])) ++j;
            tok_ = {Token::T::Word, std::string(text_.substr(pos_, j - pos_))};
            pos_ = j;
            return;
        }
        fail();
    }

    static std::string upper(std::string s) {
        for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    // The token is upper-cased before the comparison, so w must be given in capitals.
    bool isWord(const char* w) const { return tok_.type == Token::T::Word && upper(tok_.text) == w; }

    // A chain becomes one flat node: "a == 1 OR b == 2 OR c == 3" gives an Or with three children.
    // Without an OR the operand is returned as it is, with no wrapper.
    std::shared_ptr<const Node> parseOr() {
        auto first = parseAnd();
        if (!(isWord("OR") || (tok_.type == Token::T::Op && tok_.text == "||"))) return first;
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::Or;
        n->children.push_back(first);
        while (isWord("OR") || (tok_.type == Token::T::Op && tok_.text == "||")) {
            next();
            n->children.push_back(parseAnd());
        }
        return n;
    }
    // Works like parseOr one level down, so "x == 1 OR y == 2 AND z == 3" groups the last two
    // comparisons together.
    std::shared_ptr<const Node> parseAnd() {
        auto first = parseNot();
        if (!(isWord("AND") || (tok_.type == Token::T::Op && tok_.text == "&&"))) return first;
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::And;
        n->children.push_back(first);
        while (isWord("AND") || (tok_.type == Token::T::Op && tok_.text == "&&")) {
            next();
            n->children.push_back(parseNot());
        }
        return n;
    }
    // NOT takes only what directly follows, so "NOT a == 1 AND b == 2" negates just the first
    // comparison. Calling itself lets NOT be repeated.
    std::shared_ptr<const Node> parseNot() {
        if (isWord("NOT") || (tok_.type == Token::T::Op && tok_.text == "!")) {
            next();
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Not;
            n->children.push_back(parseNot());
            return n;
        }
        // A parenthesis encloses a whole predicate; parseOperand does not accept one around a
        // single operand.
        if (tok_.type == Token::T::LParen) {
            next();
            auto n = parseOr();
            if (tok_.type != Token::T::RParen) fail();
            next();
            return n;
        }
        if (isWord("TRUEPREDICATE") || isWord("FALSEPREDICATE")) {
            auto n = std::make_shared<Node>();
            // The kind must be picked before next() replaces the token.
            n->kind = isWord("TRUEPREDICATE") ? Node::Kind::True : Node::Kind::False;
            next();
            return n;
        }
        return parseComparison();
    }

    Node::Operand parseOperand() {
        Node::Operand o;
        switch (tok_.type) {
            case Token::T::String: o.constant = Value(tok_.text); break;
            case Token::T::Number:
                // A dot or an exponent letter makes the constant a double: 3 is an integer, 3.0 a
                // double.
                if (tok_.text.find_first_of(".eE") != std::string::npos) o.constant = Value(foundation::NSString::doubleValue(tok_.text));
                else o.constant = Value(static_cast<long long>(foundation::NSString::integerValue(tok_.text)));
                break;
            case Token::T::Arg:
                // Too few arguments are a syntax error; the number left over at the end is not
                // checked.
                if (argIndex_ >= args_.size()) fail();
                o.constant = args_[argIndex_++];
                break;
            case Token::T::KeyArg: {
                // The argument must be a string and is used as a key path, so one holding "yes"
                // names a key and is not the constant true.
                if (argIndex_ >= args_.size() || !args_[argIndex_].asString()) fail();
                o.isKeyPath = true;
                o.keyPath = splitKeyPath(*args_[argIndex_++].asString());
                break;
            }
            case Token::T::Word: {
                // Keywords match in any case, but the original spelling is kept for keys. So yes
                // is a constant, while #yes is a key of that name.
                std::string u = upper(tok_.text);
                if (u == "YES" || u == "TRUE") o.constant = Value(true);
                else if (u == "NO" || u == "FALSE") o.constant = Value(false);
                else if (u == "NIL" || u == "NULL") o.constant = Value();
                else if (u == "AND" || u == "OR" || u == "NOT" || u == "BEGINSWITH" || u == "ENDSWITH" || u == "CONTAINS") fail();
                else {
                    std::string w = tok_.text;
                    if (!w.empty() && w[0] == '#') w = w.substr(1);  // a reserved word used as a key
                    o.isKeyPath = true;
                    o.keyPath = splitKeyPath(w);
                    if (u == "SELF") o.keyPath = {"self"};
                }
                break;
            }
            default: fail();
        }
        next();
        return o;
    }

    // Splits at dots and fails on an empty part, as in "a..b" or "a.". A leading SELF in any case
    // becomes "self" and is dropped if more follows: SELF.name gives just name, while SELF alone
    // stays and stands for the object.
    std::vector<std::string> splitKeyPath(const std::string& s) {
        std::vector<std::string> out;
        std::size_t start = 0;
        while (true) {
            auto dot = s.find('.', start);
            std::string part = s.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            if (part.empty()) fail();
            out.push_back(upper(part) == "SELF" && out.empty() ? "self" : part);
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        if (out.size() > 1 && out[0] == "self") out.erase(out.begin());
        return out;
    }

    std::shared_ptr<const Node> parseComparison() {
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::Comparison;
        n->lhs = parseOperand();
        using O = Node::Operator;
        if (tok_.type == Token::T::Op) {
            // A reference into tok_, so the operator must be decided before next() overwrites the
            // text.
            const std::string& t = tok_.text;
            if (t == "==" || t == "=") n->op = O::Equal;
            else if (t == "!=" || t == "<>") n->op = O::NotEqual;
            else if (t == "<") n->op = O::Less;
            else if (t == "<=" || t == "=<") n->op = O::LessOrEqual;
            else if (t == ">") n->op = O::Greater;
            else if (t == ">=" || t == "=>") n->op = O::GreaterOrEqual;
            else fail();
        } else if (isWord("BEGINSWITH")) n->op = O::BeginsWith;
        else if (isWord("ENDSWITH")) n->op = O::EndsWith;
        else if (isWord("CONTAINS")) n->op = O::Contains;
        else fail();
        next();
        if (tok_.type == Token::T::Flag) {
            // The letters may come in any order; one other than c or d is a syntax error.
            for (char c : tok_.text) {
                if (c == 'c') n->caseInsensitive = true;
                else if (c != 'd') fail();
            }
            next();
        }
        n->rhs = parseOperand();
        if (!n->lhs.isKeyPath && !n->rhs.isKeyPath) {
            // Two constants compare as they stand; the platform allows it.
        }
        return n;
    }

    std::string_view text_;
    std::vector<Value> args_;
    // Shared by %@ and %K, so arguments are used up in the order their placeholders appear.
    std::size_t argIndex_ = 0;
    // Points just past tok_, not at its start.
    std::size_t pos_ = 0;
    Token tok_;
};

std::string describe(const Node::Operand& o) {
    if (o.isKeyPath) {
        std::string s;
        // "self" is the parser's internal spelling and is printed back as SELF.
        for (auto& k : o.keyPath) s += (s.empty() ? "" : ".") + (k == "self" ? std::string("SELF") : k);
        return s;
    }
    if (auto str = o.constant.asString()) return "\"" + *str + "\"";
    if (o.constant.isNil()) return "nil";
    return o.constant.description();
}

std::string describe(const Node& n) {
    using K = Node::Kind;
    switch (n.kind) {
        case K::True: return "TRUEPREDICATE";
        case K::False: return "FALSEPREDICATE";
        case K::Not: return "NOT " + describe(*n.children[0]);
        case K::And:
        case K::Or: {
            std::string s;
            for (auto& c : n.children) {
                std::string part = describe(*c);
                // Parentheses keep the grouping visible when one compound sits inside another, as
                // in "(a == 1 OR b == 2) AND c == 3".
                if (c->kind == K::And || c->kind == K::Or) part = "(" + part + ")";
                s += (s.empty() ? "" : (n.kind == K::And ? " AND " : " OR ")) + part;
            }
            return s;
        }
        case K::Comparison: break;
    }
    // Indexed by the enumerator's integer value, so the order here must match the declaration of
    // Node::Operator.
    static const char* ops[] = {"==", "!=", "<", "<=", ">", ">=", "BEGINSWITH", "ENDSWITH", "CONTAINS"};
    return describe(n.lhs) + " " + ops[static_cast<int>(n.op)] + (n.caseInsensitive ? "[c]" : "") + " " + describe(n.rhs);
}

Value operandValue(NSManagedObject& object, const Node::Operand& o) {
    if (!o.isKeyPath) return o.constant;
    // SELF yields the object itself instead of a key lookup. shared_from_this needs the object to
    // be owned by a shared_ptr already.
    if (o.keyPath.size() == 1 && o.keyPath[0] == "self") return Value(object.shared_from_this());
    std::string path;
    for (auto& k : o.keyPath) path += (path.empty() ? "" : ".") + k;
    return object.valueForKeyPath(path);
}

// Two instances count as the same if their IDs are equal. Temporary IDs match only by identity, so
// unsaved objects with separate IDs stay distinct. Two null pointers are equal.
bool sameObject(const std::shared_ptr<NSManagedObject>& a, const std::shared_ptr<NSManagedObject>& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->objectID() && b->objectID() && a->objectID()->isEqual(*b->objectID());
}

// The checks run from special to general: objects and sets, then nil, then attribute values. The
// nil test has to come before attribute() is dereferenced.
bool compare(const Node& n, const Value& l, const Value& r) {
    using O = Node::Operator;
    if (l.object() || r.object() || l.isObjectSet() || r.isObjectSet()) {
        // Sets are ruled out explicitly because sameObject treats two null pointers as equal. A
        // comparison involving a set is therefore never Equal and is true only for NotEqual.
        bool eq = sameObject(l.object(), r.object()) && !l.isObjectSet() && !r.isObjectSet();
        if (n.op == O::Equal) return eq;
        if (n.op == O::NotEqual) return !eq;
        return false;
    }
    // nil equals nil and nothing else; ordering and text operators with nil on either side are
    // false.
    if (l.isNil() || r.isNil()) {
        bool both = l.isNil() && r.isNil();
        if (n.op == O::Equal) return both;
        if (n.op == O::NotEqual) return !both;
        return false;
    }
    const PlistValue& a = *l.attribute();
    const PlistValue& b = *r.attribute();
    int order;
    if (a.asString() && b.asString()) {
        if (n.op == O::BeginsWith || n.op == O::EndsWith || n.op == O::Contains) {
            using S = foundation::NSStringCompareOptions;
            S options = n.caseInsensitive ? S::CaseInsensitiveSearch : S::None;
            // Anchoring ties the match to the start of the text; adding the backwards option ties
            // it to the end instead.
            if (n.op == O::BeginsWith) options = options | S::AnchoredSearch;
            if (n.op == O::EndsWith) options = options | S::AnchoredSearch | S::BackwardsSearch;
            // An empty search text matches nothing, for all three text operators.
            return !b.asString()->empty() &&
                   foundation::NSString::rangeOfStringOptions(*a.asString(), *b.asString(), options).location != foundation::NSNotFound;
        }
        // Only the sign of order matters below, the same convention as in the number branch.
        order = static_cast<int>(n.caseInsensitive ? foundation::NSString::caseInsensitiveCompare(*a.asString(), *b.asString())
                                                   : foundation::NSString::compare(*a.asString(), *b.asString()));
    } else if (a.isNumber() && b.isNumber()) {
        // Numbers are compared as doubles, so the integer 3 equals 3.0.
        double x = a.doubleValue(), y = b.doubleValue();
        order = x < y ? -1 : (x > y ? 1 : 0);
    } else {
        // Remaining pairs, such as a string against a number, have no order; only equality and its
        // opposite can be answered.
        if (n.op == O::Equal) return a == b;
        if (n.op == O::NotEqual) return !(a == b);
        return false;
    }
    switch (n.op) {
        case O::Equal: return order == 0;
        case O::NotEqual: return order != 0;
        case O::Less: return order < 0;
        case O::LessOrEqual: return order <= 0;
        case O::Greater: return order > 0;
        case O::GreaterOrEqual: return order >= 0;
        // Text operators applied to two numbers end up here and are false.
        default: return false;
    }
}

bool evaluate(const Node& n, NSManagedObject& object) {
    using K = Node::Kind;
    switch (n.kind) {
        case K::True: return true;
        case K::False: return false;
        case K::Not: return !evaluate(*n.children[0], object);
        case K::And:
            // Stops at the first false child, and the Or case at the first true one, so key paths
            // in later children are then not looked up.
            for (auto& c : n.children)
                if (!evaluate(*c, object)) return false;
            return true;
        case K::Or:
            for (auto& c : n.children)
                if (evaluate(*c, object)) return true;
            return false;
        case K::Comparison: return compare(n, operandValue(object, n.lhs), operandValue(object, n.rhs));
    }
    return false;
}

}  // namespace

// Throws an NSException if the format does not parse. Tokens are copied out of the format, so the
// predicate does not depend on that text afterwards.
std::shared_ptr<NSPredicate> NSPredicate::predicateWithFormat(std::string_view format, std::vector<Value> arguments) {
    Parser p(format, std::move(arguments));
    return std::make_shared<NSPredicate>(p.parse());
}

std::string NSPredicate::predicateFormat() const { return describe(*root_); }

// Key paths are read from the object on each call, so the result follows its current values.
bool NSPredicate::evaluateWithObject(NSManagedObject& object) const { return evaluate(*root_, object); }

}  // namespace coredata
