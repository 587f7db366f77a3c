/*
 * Parses and runs statements of the form SELECT * FROM table [WHERE condition] [ORDER BY columns],
 * and supplies the value comparison and LIKE matching they use. tokenize turns the text into
 * tokens that end with one End token; Parser builds a Statement whose WHERE tree of Nodes refers
 * to columns by index, resolving the table through a callback as soon as its name is read.
 * runQuery scans every row with a TableCursor, keeps the rows for which Evaluator gives True under
 * three-valued logic, then stable-sorts them for ORDER BY. readAllRows reads a whole table in
 * parallel parts while a SharedRead holds writes off.
 */
#include "jet/query.h"

#include "jet/database.h"
#include "jet/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <system_error>
#include <thread>

namespace jet {

namespace {

// tokenize always ends its output with exactly one End token, so the parser can always look at the
// token after any other.
enum class Tok { End, Ident, String, Number, Param, Star, Comma, LParen, RParen, Op, Semicolon };

struct Token {
    Tok kind = Tok::End;
    std::string text; // identifier (unbracketed), string content, number text, operator
    // A bracketed identifier is never read as a keyword, so [Select] can name a table or column.
    bool bracketed = false;
    int pos = 0;      // 1-based
};

// The position also goes into the JetError, so callers can point at the offending character.
[[noreturn]] void syntax(const std::string& what, int pos)
{
    throw JetError(ErrorKind::QuerySyntax, what + " at position " + std::to_string(pos), pos);
}

std::vector<Token> tokenize(const std::string& sql)
{
    std::vector<Token> out;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    // Bytes from 0x80 up count as identifier characters, so UTF-8 encoded names pass through
    // whole.
    auto identChar = [](unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; };
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        Token t;
        // Positions count bytes of the UTF-8 text, not characters.
        t.pos = int(i) + 1;
        if (c == '\'') {
            t.kind = Tok::String;
            ++i;
            for (;;) {
                if (i >= n)
                    syntax("unterminated text literal", t.pos);
                if (sql[i] == '\'') {
                    // A doubled quote inside a literal stands for one quote: 'it''s' yields it's.
                    if (i + 1 < n && sql[i + 1] == '\'') {
                        t.text.push_back('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text.push_back(sql[i++]);
            }
        } else if (c == '[') {
            // The name runs to the first ']', so a bracketed name cannot contain ']'; nothing
            // inside brackets is treated as an escape.
            std::size_t close = sql.find(']', i + 1);
            if (close == std::string::npos)
                syntax("unterminated [name]", t.pos);
            t.kind = Tok::Ident;
            t.bracketed = true;
            t.text = sql.substr(i + 1, close - i - 1);
            if (t.text.empty())
                syntax("empty [name]", t.pos);
            i = close + 1;
        } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            t.kind = Tok::Number;
            bool dot = false, exp = false;
            while (i < n) {
                char d = sql[i];
                if (std::isdigit(static_cast<unsigned char>(d))) {
                    t.text.push_back(d);
                } else if (d == '.' && !dot && !exp) {
                    dot = true;
                    t.text.push_back(d);
                } else if ((d == 'e' || d == 'E') && !exp && i + 1 < n
                           && (std::isdigit(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '-' || sql[i + 1] == '+')) {
                    exp = true;
                    t.text.push_back(d);
                    t.text.push_back(sql[++i]);
                } else {
                    break;
                }
                ++i;
            }
            // A number running straight into a name character is refused, so 12abc is an error
            // rather than 12 followed by abc.
            if (i < n && identChar(static_cast<unsigned char>(sql[i])))
                syntax("malformed number", t.pos);
        } else if (identChar(c)) {
            t.kind = Tok::Ident;
            while (i < n && identChar(static_cast<unsigned char>(sql[i])))
                t.text.push_back(sql[i++]);
        } else {
            ++i;
            switch (c) {
            case '?': t.kind = Tok::Param; break;
            case '*': t.kind = Tok::Star; break;
            case ',': t.kind = Tok::Comma; break;
            case '(': t.kind = Tok::LParen; break;
            case ')': t.kind = Tok::RParen; break;
            case ';': t.kind = Tok::Semicolon; break;
            // Minus is only an operator token; parseOperand joins it to a following number to form
            // a negative literal.
            case '-': t.kind = Tok::Op; t.text = "-"; break;
            case '=': t.kind = Tok::Op; t.text = "="; break;
            case '<':
                t.kind = Tok::Op;
                t.text = "<";
                // '<' may take a following '=' or '>', giving <= or <>; there is no != form.
                if (i < n && (sql[i] == '=' || sql[i] == '>'))
                    t.text.push_back(sql[i++]);
                break;
            case '>':
                t.kind = Tok::Op;
                t.text = ">";
                if (i < n && sql[i] == '=')
                    t.text.push_back(sql[i++]);
                break;
            default: syntax(std::string("unexpected character '") + char(c) + "'", t.pos);
            }
        }
        out.push_back(std::move(t));
    }
    Token end;
    // The End token sits one past the last byte, so errors at the end of input point just beyond
    // the text.
    end.pos = int(n) + 1;
    out.push_back(end);
    return out;
}

// Keywords match without regard to case, and only bare identifiers can be keywords.
bool isKeyword(const Token& t, const char* kw) { return t.kind == Tok::Ident && !t.bracketed && equalsNoCase(t.text, kw); }

// These words cannot appear bare as table or column names; bracketing them lifts the restriction.
bool isReserved(const Token& t)
{
    static const char* const words[] = {"SELECT", "FROM", "WHERE", "ORDER", "BY", "ASC", "DESC", "AND", "OR",
                                        "NOT", "LIKE", "IS", "NULL", "TRUE", "FALSE"};
    for (const char* w : words)
        if (isKeyword(t, w))
            return true;
    return false;
}

// Operand of a comparison.
struct Operand {
    // The keyword NULL yields a Literal whose Value is left default-constructed.
    enum Kind { Column, Literal, Param } kind = Literal;
    int column = -1;      // index into the table's columns
    Value literal;
    // Parameters are numbered from 0 in the order their ? marks appear in the text.
    std::size_t param = 0;
    int pos = 0;
};

struct Node {
    enum Kind { And, Or, Not, Compare, Like, IsNull } kind = Compare;
    std::unique_ptr<Node> left, right; // And/Or: both; Not: left
    Operand a, b;
    std::string op;  // Compare
    bool negated = false; // NOT LIKE, IS NOT NULL
};

struct OrderItem {
    int column = -1;
    bool descending = false;
};

struct Statement {
    std::string table;
    int tablePos = 0;
    std::unique_ptr<Node> where;
    std::vector<OrderItem> order;
    // Count of ? marks in the statement; runQuery requires exactly this many values.
    std::size_t paramCount = 0;
};

class Parser {
public:
    // `resolveTable` may be empty (syntax check only): columns are then not resolved.
    Parser(std::vector<Token> toks, std::function<const TableDef*(const std::string&, int)> resolveTable)
        : t_(std::move(toks)), resolveTable_(std::move(resolveTable)) {}

    // The table is resolved as soon as its name is read, so column names in WHERE and ORDER BY
    // become indexes during parsing.
    Statement parse()
    {
        Statement st;
        expectKeyword("SELECT");
        if (peek().kind != Tok::Star)
            syntax("only SELECT * is supported; expected '*'", peek().pos);
        take();
        expectKeyword("FROM");
        const Token& name = peek();
        if (name.kind != Tok::Ident || (!name.bracketed && isReserved(name)))
            syntax("expected a table name", name.pos);
        take();
        st.table = name.text;
        st.tablePos = name.pos;
        // Without a resolver (syntax check only) def_ stays null and every column resolves to -1.
        def_ = resolveTable_ ? resolveTable_(st.table, st.tablePos) : nullptr;
        if (isKeyword(peek(), "WHERE")) {
            take();
            st.where = parseOr();
        }
        if (isKeyword(peek(), "ORDER")) {
            take();
            expectKeyword("BY");
            for (;;) {
                const Token& c = peek();
                if (c.kind != Tok::Ident || (!c.bracketed && isReserved(c)))
                    syntax("expected a column name", c.pos);
                take();
                OrderItem item;
                item.column = resolveColumn(c);
                if (isKeyword(peek(), "ASC")) {
                    take();
                } else if (isKeyword(peek(), "DESC")) {
                    take();
                    item.descending = true;
                }
                st.order.push_back(item);
                if (peek().kind != Tok::Comma)
                    break;
                take();
            }
        }
        // One trailing semicolon is allowed; anything else after the statement is an error.
        if (peek().kind == Tok::Semicolon)
            take();
        if (peek().kind != Tok::End)
            syntax("unexpected '" + describe(peek()) + "'", peek().pos);
        st.paramCount = params_;
        return st;
    }

private:
    const Token& peek() const { return t_[i_]; }
    // take never moves past the End token, so peek stays valid once the input is used up.
    const Token& take() { return t_[i_ < t_.size() - 1 ? i_++ : i_]; }
    static std::string describe(const Token& t)
    {
        switch (t.kind) {
        case Tok::End: return "end of statement";
        case Tok::String: return "'" + t.text + "'";
        case Tok::Param: return "?";
        case Tok::Star: return "*";
        case Tok::Comma: return ",";
        case Tok::LParen: return "(";
        case Tok::RParen: return ")";
        case Tok::Semicolon: return ";";
        default: return t.text;
        }
    }
    void expectKeyword(const char* kw)
    {
        if (!isKeyword(peek(), kw))
            syntax(std::string("expected ") + kw + " instead of '" + describe(peek()) + "'", peek().pos);
        take();
    }
    // An unknown name throws NoSuchColumn carrying the token's position.
    int resolveColumn(const Token& c)
    {
        if (!def_)
            return -1;
        int idx = def_->columnIndex(c.text);
        if (idx < 0)
            throw JetError(ErrorKind::NoSuchColumn, "no column named '" + c.text + "' at position " + std::to_string(c.pos), c.pos);
        return idx;
    }

    // OR binds loosest and groups left to right: a OR b OR c is (a OR b) OR c, and since AND binds
    // tighter, a OR b AND c is a OR (b AND c).
    std::unique_ptr<Node> parseOr()
    {
        auto left = parseAnd();
        while (isKeyword(peek(), "OR")) {
            take();
            auto n = std::make_unique<Node>();
            n->kind = Node::Or;
            n->left = std::move(left);
            n->right = parseAnd();
            left = std::move(n);
        }
        return left;
    }
    std::unique_ptr<Node> parseAnd()
    {
        auto left = parseNot();
        while (isKeyword(peek(), "AND")) {
            take();
            auto n = std::make_unique<Node>();
            n->kind = Node::And;
            n->left = std::move(left);
            n->right = parseNot();
            left = std::move(n);
        }
        return left;
    }
    std::unique_ptr<Node> parseNot()
    {
        // depth_ counts open parseNot calls, one added for each NOT and each parenthesis; past 200
        // the parse stops with an error instead of recursing further.
        if (++depth_ > 200)
            syntax("condition nested too deeply", peek().pos);
        std::unique_ptr<Node> result;
        if (isKeyword(peek(), "NOT")) {
            take();
            result = std::make_unique<Node>();
            result->kind = Node::Not;
            result->left = parseNot();
        } else if (peek().kind == Tok::LParen) {
            take();
            result = parseOr();
            if (peek().kind != Tok::RParen)
                syntax("expected ')' instead of '" + describe(peek()) + "'", peek().pos);
            take();
        } else {
            result = parsePredicate();
        }
        --depth_;
        return result;
    }
    std::unique_ptr<Node> parsePredicate()
    {
        auto n = std::make_unique<Node>();
        n->a = parseOperand();
        const Token& op = peek();
        // A '-' after the first operand is not a comparison operator; it falls through to the
        // error below.
        if (op.kind == Tok::Op && op.text != "-") {
            take();
            n->kind = Node::Compare;
            n->op = op.text;
            n->b = parseOperand();
        } else if (isKeyword(op, "IS")) {
            take();
            n->kind = Node::IsNull;
            if (isKeyword(peek(), "NOT")) {
                take();
                n->negated = true;
            }
            if (!isKeyword(peek(), "NULL"))
                syntax("expected NULL after IS instead of '" + describe(peek()) + "'", peek().pos);
            take();
        } else if (isKeyword(op, "LIKE") || (isKeyword(op, "NOT") && isKeyword(t_[i_ + 1], "LIKE"))) {
            if (isKeyword(op, "NOT")) {
                take();
                n->negated = true;
            }
            take();
            n->kind = Node::Like;
            n->b = parseOperand();
        } else {
            syntax("expected a comparison (=, <>, <, >, <=, >=, LIKE, IS NULL) instead of '" + describe(op) + "'", op.pos);
        }
        return n;
    }
    Operand parseOperand()
    {
        const Token& t = peek();
        Operand o;
        o.pos = t.pos;
        // A minus directly before a number becomes a negative literal; a minus before anything
        // else fails in the switch below.
        if (t.kind == Tok::Op && t.text == "-" && t_[i_ + 1].kind == Tok::Number) {
            take();
            o.literal = number(take(), true);
            return o;
        }
        switch (t.kind) {
        case Tok::String: o.literal = Value::text(take().text); return o;
        case Tok::Number: o.literal = number(take(), false); return o;
        case Tok::Param:
            take();
            o.kind = Operand::Param;
            o.param = params_++;
            return o;
        case Tok::Ident:
            if (!t.bracketed) {
                // NULL, TRUE and FALSE are literals only when bare; [True] names a column.
                if (isKeyword(t, "NULL")) {
                    take();
                    return o;
                }
                if (isKeyword(t, "TRUE") || isKeyword(t, "FALSE")) {
                    o.literal = Value::boolean(isKeyword(take(), "TRUE"));
                    return o;
                }
                if (isReserved(t))
                    syntax("expected a value or column instead of '" + t.text + "'", t.pos);
            }
            o.kind = Operand::Column;
            o.column = resolveColumn(take());
            return o;
        default: syntax("expected a value or column instead of '" + describe(t) + "'", t.pos);
        }
    }
    // Integers that fit in 64 bits become integer values, with the sign added first so
    // -9223372036854775808 still fits; fractional and exponent forms, and integers too large,
    // become doubles, e.g. 99999999999999999999 gives a real.
    static Value number(const Token& t, bool negative)
    {
        std::string s = (negative ? "-" : "") + t.text;
        if (t.text.find_first_of(".eE") == std::string::npos) {
            std::int64_t v = 0;
            auto r = std::from_chars(s.data(), s.data() + s.size(), v);
            if (r.ec == std::errc() && r.ptr == s.data() + s.size())
                return Value::integer(v);
        }
        double d = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), d);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size())
            syntax("malformed number", t.pos);
        return Value::real(d);
    }

    std::vector<Token> t_;
    std::size_t i_ = 0;
    std::function<const TableDef*(const std::string&, int)> resolveTable_;
    const TableDef* def_ = nullptr;
    std::size_t params_ = 0;
    int depth_ = 0;
};

// A comparison involving NULL is Unknown, and WHERE keeps only rows that come out True.
enum class Truth { False, True, Unknown };

// NOT of Unknown stays Unknown.
Truth notOf(Truth t) { return t == Truth::Unknown ? t : (t == Truth::True ? Truth::False : Truth::True); }

// Boolean and DateTime count as numeric, so they compare with numbers by value.
bool isNumeric(ValueType t)
{
    return t == ValueType::Boolean || t == ValueType::Integer || t == ValueType::Double || t == ValueType::Decimal
           || t == ValueType::DateTime;
}

// Numeric view; Yes/No counts as -1 / 0 as in Jet.
double numericOf(const Value& v)
{
    if (v.type() == ValueType::Boolean)
        return v.asBool() ? -1.0 : 0.0;
    return v.toDouble();
}

[[noreturn]] void mismatch(const Value& a, const Value& b)
{
    // Reported as a parameter error even when both values come from the table or from literals.
    throw JetError(ErrorKind::QueryParameter,
                   std::string("data type mismatch: cannot compare ") + valueTypeName(a.type()) + " with " + valueTypeName(b.type()));
}

// Returns -1, 0 or 1. Opposite signs decide at once, except that two zeros pass through and
// compare equal; otherwise the magnitudes are brought to a common scale. Example: 1.5 (15, scale
// 1) against 1.50 (150, scale 2) scales 15 to 150 and returns 0.
int compareDecimal(const Decimal& a, const Decimal& b)
{
    // Bring both to the larger scale when that cannot overflow; else compare as double.
    if (a.negative != b.negative && (a.magnitude != 0 || b.magnitude != 0))
        return a.negative ? -1 : 1;
    unsigned __int128 x = a.magnitude, y = b.magnitude;
    int sa = a.scale, sb = b.scale;
    // A magnitude is multiplied by 10 only while it is at most the maximum divided by 10, so the
    // 128-bit scaling never wraps.
    const unsigned __int128 limit = (~(unsigned __int128)0) / 10;
    while (sa < sb && x <= limit) {
        x *= 10;
        ++sa;
    }
    while (sb < sa && y <= limit) {
        y *= 10;
        ++sb;
    }
    int c;
    // When one side could not reach the other's scale, the comparison falls back to doubles.
    if (sa != sb) {
        double dx = a.toDouble(), dy = b.toDouble();
        return dx < dy ? -1 : dx > dy ? 1 : 0;
    }
    c = x < y ? -1 : x > y ? 1 : 0;
    // For two negative values the magnitude order is reversed: -3 is below -2.
    return a.negative ? -c : c;
}

// Evaluates a WHERE tree against the row the cursor is on; column operands read the cursor's
// values by index and parameters read params by number.
struct Evaluator {
    const std::vector<Value>& params;
    TableCursor* cur = nullptr;

    const Value& operand(const Operand& o)
    {
        switch (o.kind) {
        case Operand::Column: return cur->value(std::size_t(o.column));
        case Operand::Param: return params[o.param];
        default: return o.literal;
        }
    }

    Truth eval(const Node& n)
    {
        switch (n.kind) {
        // AND stops with False as soon as one side is False (the right side is not evaluated when
        // the left is False); otherwise any Unknown makes the result Unknown.
        case Node::And: {
            Truth l = eval(*n.left);
            if (l == Truth::False)
                return l;
            Truth r = eval(*n.right);
            if (r == Truth::False)
                return r;
            return (l == Truth::Unknown || r == Truth::Unknown) ? Truth::Unknown : Truth::True;
        }
        // OR stops with True as soon as one side is True; otherwise any Unknown makes the result
        // Unknown.
        case Node::Or: {
            Truth l = eval(*n.left);
            if (l == Truth::True)
                return l;
            Truth r = eval(*n.right);
            if (r == Truth::True)
                return r;
            return (l == Truth::Unknown || r == Truth::Unknown) ? Truth::Unknown : Truth::False;
        }
        case Node::Not: return notOf(eval(*n.left));
        case Node::IsNull: {
            // IS NULL is never Unknown: it gives True or False even for a NULL operand.
            bool null = operand(n.a).isNull();
            return (null != n.negated) ? Truth::True : Truth::False;
        }
        case Node::Like: {
            const Value& a = operand(n.a);
            const Value& b = operand(n.b);
            if (a.isNull() || b.isNull())
                return Truth::Unknown;
            // Both values are turned into text before matching, so a number can be tested against
            // a pattern such as 1*.
            bool m = likeMatch(a.toText(), b.toText());
            return (m != n.negated) ? Truth::True : Truth::False;
        }
        case Node::Compare: {
            const Value& a = operand(n.a);
            const Value& b = operand(n.b);
            if (a.isNull() || b.isNull())
                return Truth::Unknown;
            int c = compareValues(a, b);
            // The operator text selects the test; anything not matching the first five is treated
            // as >=.
            bool r = n.op == "=" ? c == 0 : n.op == "<>" ? c != 0 : n.op == "<" ? c < 0 : n.op == ">" ? c > 0 : n.op == "<=" ? c <= 0 : c >= 0;
            return r ? Truth::True : Truth::False;
        }
        }
        return Truth::Unknown;
    }
};

// One element of a LIKE pattern.
struct LikeElem {
    // Star matches any run of characters, One any single character, Char one case-folded character
    // and Set a bracketed list of characters and ranges, which ! can negate.
    enum Kind { Star, One, Char, Set } kind = Char;
    char32_t c = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    // The text character is case-folded here and the pattern's characters when compiled, so
    // matching ignores case.
    bool matches(char32_t ch) const
    {
        ch = foldCase(ch);
        switch (kind) {
        case One: return true;
        case Char: return ch == c;
        case Set: {
            bool in = false;
            for (const auto& r : ranges)
                if (ch >= r.first && ch <= r.second)
                    in = true;
            return in != negated;
        }
        // A Star element never reaches this; likeMatch handles it without calling matches.
        default: return false;
        }
    }
};

std::vector<LikeElem> compileLike(std::u32string_view p)
{
    std::vector<LikeElem> out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        LikeElem e;
        char32_t c = p[i];
        // Both * and % match any run and ? and _ any one character; consecutive stars collapse
        // into one.
        if (c == '*' || c == '%') {
            if (!out.empty() && out.back().kind == LikeElem::Star)
                continue;
            e.kind = LikeElem::Star;
        } else if (c == '?' || c == '_') {
            e.kind = LikeElem::One;
        } else if (c == '[' && p.find(']', i + 1) != std::u32string_view::npos) {
            std::size_t close = p.find(']', i + 1);
            e.kind = LikeElem::Set;
            std::size_t k = i + 1;
            if (k < close && p[k] == '!') {
                e.negated = true;
                ++k;
            }
            for (; k < close; ++k) {
                // A range needs a character on both sides of '-' inside the brackets: [a-c] is a
                // range, while in [a-] the '-' is a plain member.
                if (k + 2 < close && p[k + 1] == '-') {
                    e.ranges.emplace_back(foldCase(p[k]), foldCase(p[k + 2]));
                    k += 2;
                } else {
                    e.ranges.emplace_back(foldCase(p[k]), foldCase(p[k]));
                }
            }
            // Scanning resumes after the ']', so ']' itself cannot be a member of a set.
            i = close;
        } else {
            e.kind = LikeElem::Char;
            e.c = foldCase(c);
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Decodes through UTF-16 and joins surrogate pairs into single code points, so that ? in LIKE
// matches a whole character rather than half of one.
std::u32string toU32(std::string_view s)
{
    std::u16string u = utf8ToUtf16(s);
    std::u32string out;
    for (std::size_t i = 0; i < u.size(); ++i) {
        char32_t c = u[i];
        // A high surrogate in the last position is kept as it is.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

Statement parseStatement(const std::string& sql, std::function<const TableDef*(const std::string&, int)> resolve)
{
    Parser p(tokenize(sql), std::move(resolve));
    return p.parse();
}

} // namespace

// cur[k] is 1 when the pattern elements read so far can match exactly the first k characters; a
// Star spreads each reachable k to every later position and every other element steps one
// character. Example, a*c on abc: after a, cur is {0,1,0,0}; after *, {0,1,1,1}; after c, position
// 3 is set, so the text matches.
bool likeMatch(std::string_view text, std::string_view pattern)
{
    // Dynamic programming over (pattern element, text position): linear in both, so no
    // pattern can make it run long.
    const std::u32string t = toU32(text);
    const std::vector<LikeElem> p = compileLike(toU32(pattern));
    std::vector<char> cur(t.size() + 1, 0), next(t.size() + 1, 0);
    cur[0] = 1;
    for (const auto& e : p) {
        std::fill(next.begin(), next.end(), 0);
        if (e.kind == LikeElem::Star) {
            char reach = 0;
            for (std::size_t k = 0; k <= t.size(); ++k) {
                reach |= cur[k];
                next[k] = reach;
            }
        } else {
            for (std::size_t k = 0; k < t.size(); ++k)
                if (cur[k] && e.matches(t[k]))
                    next[k + 1] = 1;
        }
        cur.swap(next);
    }
    // With an empty pattern only empty text matches, since cur[0] is the only entry ever set.
    return cur[t.size()] != 0;
}

// Returns -1, 0 or 1, trying the most exact form first: two decimals exactly, two integers as
// 64-bit values, other numeric pairs (Boolean and DateTime included) as doubles, two texts by
// collateGeneral. Mixed pairs with text convert the text side; any other pair throws a type
// mismatch.
int compareValues(const Value& a, const Value& b)
{
    ValueType ta = a.type(), tb = b.type();
    if (ta == ValueType::Decimal && tb == ValueType::Decimal)
        return compareDecimal(a.asDecimal(), b.asDecimal());
    if (ta == ValueType::Integer && tb == ValueType::Integer)
        return a.asInt() < b.asInt() ? -1 : a.asInt() > b.asInt() ? 1 : 0;
    if (isNumeric(ta) && isNumeric(tb)) {
        double x = numericOf(a), y = numericOf(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (ta == ValueType::Text && tb == ValueType::Text)
        return collateGeneral(a.asString(), b.asString());
    // Text against a typed value: the text converts to the other's type.
    if (ta == ValueType::Text || tb == ValueType::Text) {
        bool textFirst = ta == ValueType::Text;
        const Value& text = textFirst ? a : b;
        const Value& other = textFirst ? b : a;
        int c;
        try {
            if (other.type() == ValueType::DateTime) {
                // The text is read as a date, in days, and compared with the stored day count.
                double x = text.toJetDays(), y = other.asDouble();
                c = x < y ? -1 : x > y ? 1 : 0;
            } else if (other.type() == ValueType::Boolean) {
                bool x = text.toBoolean(), y = other.asBool();
                c = x == y ? 0 : (x ? -1 : 1); // True (-1) sorts before False (0)
            } else if (isNumeric(other.type())) {
                double x = text.toDouble(), y = numericOf(other);
                c = x < y ? -1 : x > y ? 1 : 0;
            } else if (other.type() == ValueType::Guid) {
                c = compareNoCase(text.asString(), formatGuid(other.asGuid()));
            } else {
                c = text.asString().compare(other.asString());
                c = c < 0 ? -1 : c > 0 ? 1 : 0;
            }
        } catch (const JetError&) {
            mismatch(a, b);
        }
        // The result was worked out from the text's side, so it is negated when the text was the
        // right-hand value.
        return textFirst ? c : -c;
    }
    // Byte strings compare byte by byte; GUIDs compare by their 16 raw bytes, not by their text
    // form.
    if (ta == tb && (ta == ValueType::Bytes || ta == ValueType::Guid)) {
        int c = ta == ValueType::Bytes ? a.asString().compare(b.asString())
                                       : std::memcmp(a.asGuid().data(), b.asGuid().data(), 16);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    mismatch(a, b);
}

// Parses with no resolver: syntax only, with no table or column lookups.
void checkQuerySyntax(const std::string& sql) { parseStatement(sql, nullptr); }

namespace {
void appendAllRows(TableCursor& cur, std::vector<ResultRow>& rows)
{
    while (cur.next()) {
        ResultRow r;
        r.address = cur.address();
        r.values = cur.takeValues();
        rows.push_back(std::move(r));
    }
}
} // namespace

// Reads every row of the table, split into the parts whole.split returns for the requested thread
// count (0 counts as 1), and returns the rows in part order.
ResultSet readAllRows(PageFile& file, std::shared_ptr<const TableDef> def, unsigned threads)
{
    // The errors in the order one cursor meets them: the usage map, the column types, the
    // moved rows (split), then the rows.
    RowScanner whole(file, *def);
    TableCursor::checkColumnTypes(*def);
    std::vector<RowScanner> parts = whole.split(std::max(1u, threads));
    // Each part writes only its own slot in rows and failures, so the results need no lock.
    std::vector<std::vector<ResultRow>> rows(parts.size());
    std::vector<std::exception_ptr> failures(parts.size());
    auto read = [&](std::size_t i) {
        try {
            TableCursor cur(file, def, std::move(parts[i]));
            appendAllRows(cur, rows[i]);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    {
        // The SharedRead spans every reading thread, so no write can begin until all parts are
        // joined.
        PageFile::SharedRead shared(file);
        std::vector<std::thread> others;
        others.reserve(parts.size() - 1);
        for (std::size_t i = 1; i < parts.size(); ++i) {
            try {
                others.emplace_back(read, i);
            } catch (const std::system_error&) {
                read(i); // no thread to be had: this one reads that run too
            }
        }
        // Part 0 is read on the calling thread while the others run.
        read(0);
        for (std::thread& t : others)
            t.join();
    }
    // Errors are rethrown in part order, so the one reported comes from the earliest failing part,
    // whichever thread finished first.
    for (const std::exception_ptr& f : failures)
        if (f)
            std::rethrow_exception(f);
    // Part 0's vector is reused and the others appended to it, keeping the rows in part order.
    std::vector<ResultRow> all = std::move(rows[0]);
    std::size_t total = all.size();
    for (std::size_t i = 1; i < rows.size(); ++i)
        total += rows[i].size();
    all.reserve(total);
    for (std::size_t i = 1; i < rows.size(); ++i)
        std::move(rows[i].begin(), rows[i].end(), std::back_inserter(all));
    return ResultSet(std::move(def), std::move(all));
}

ResultSet Database::query(const std::string& sql, const std::vector<Value>& params) { return runQuery(*this, sql, params); }

ResultSet runQuery(Database& db, const std::string& sql, const std::vector<Value>& params)
{
    std::shared_ptr<const TableDef> def;
    // The resolver keeps the shared TableDef in def, which holds it alive after parsing; the
    // parser sees only the raw pointer.
    Statement st = parseStatement(sql, [&](const std::string& name, int pos) -> const TableDef* {
        try {
            def = db.tableDef(name);
        } catch (const JetError& e) {
            // A missing table's error gains the position of its name in the statement.
            if (e.kind() == ErrorKind::NoSuchTable)
                throw JetError(ErrorKind::NoSuchTable, std::string(e.what()) + " at position " + std::to_string(pos), pos);
            throw;
        }
        return def.get();
    });
    // The count must match exactly; too many values are refused as well as too few.
    if (params.size() != st.paramCount)
        throw JetError(ErrorKind::QueryParameter, "the statement has " + std::to_string(st.paramCount) + " parameter(s) but "
                                                      + std::to_string(params.size()) + " were given");
    TableCursor cur(db.file(), def);
    Evaluator ev{params, &cur};
    std::vector<ResultRow> rows;
    while (cur.next()) {
        // Rows for which the condition is False or Unknown are skipped.
        if (st.where && ev.eval(*st.where) != Truth::True)
            continue;
        ResultRow r;
        r.address = cur.address();
        r.values = cur.takeValues();
        rows.push_back(std::move(r));
    }
    if (!st.order.empty()) {
        // stable_sort keeps scan order among rows that are equal on every ORDER BY column.
        std::stable_sort(rows.begin(), rows.end(), [&](const ResultRow& x, const ResultRow& y) {
            for (const auto& o : st.order) {
                const Value& a = x.values[std::size_t(o.column)];
                const Value& b = y.values[std::size_t(o.column)];
                int c;
                // NULL sorts before any value when ascending and after it under DESC, because the
                // descending test flips the comparison.
                if (a.isNull() || b.isNull())
                    c = a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
                else
                    c = compareValues(a, b); // Yes/No compares as -1 / 0: True sorts first
                if (c != 0)
                    return o.descending ? c > 0 : c < 0;
            }
            return false;
        });
    }
    return ResultSet(def, std::move(rows));
}

} // namespace jet
