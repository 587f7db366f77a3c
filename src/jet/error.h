// Errors of the Jet engine. Every failure carries a kind (stable, language-neutral, for
// callers that map it to their own user messages), an English message for logs and tools,
// and for query errors the 1-based character position in the statement.
#pragma once

#include <stdexcept>
#include <string>

namespace jet {

enum class ErrorKind {
    FileNotFound,       // the file does not exist
    Io,                 // the operating system refused a read or write
    Locked,             // another process (or handle) has the file open
    EmptyFile,          // zero-length file
    NotJet,             // not a Jet database at all
    UnsupportedVersion, // a Jet database of another version (Jet 3, ACE)
    Corrupt,            // a structure of the file is damaged or inconsistent
    WrongPassword,      // the database password does not match
    NoSuchTable,
    NoSuchColumn,
    QuerySyntax,        // the statement is not in the supported subset; position() says where
    QueryParameter,     // a parameter is missing or of no usable type
    Conversion,         // a value cannot be converted to the requested type
    Unsupported,        // a feature of the file the engine does not handle
    NoPrimaryRow,       // the write would leave a row whose enforced relationship has no primary row
    RelatedRowsExist,   // the write would leave related rows without their primary row
};

// Stable identifier of a kind ("wrong-password", ...), for logs and tests.
const char* errorKindName(ErrorKind kind);

class JetError : public std::runtime_error {
public:
    JetError(ErrorKind kind, const std::string& message, int position = 0)
        : std::runtime_error(message), kind_(kind), position_(position) {}
    ErrorKind kind() const noexcept { return kind_; }
    // 1-based character position in a query statement; 0 when not a query error.
    int position() const noexcept { return position_; }

private:
    ErrorKind kind_;
    int position_;
};

[[noreturn]] inline void corrupt(const std::string& what) { throw JetError(ErrorKind::Corrupt, "damaged database: " + what); }

} // namespace jet
