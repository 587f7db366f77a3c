/*
 * Maps each ErrorKind to the fixed lowercase identifier that logs and tests use.
 */
#include "jet/error.h"

namespace jet {

const char* errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::FileNotFound: return "file-not-found";
    case ErrorKind::Io: return "io";
    case ErrorKind::Locked: return "locked";
    case ErrorKind::EmptyFile: return "empty-file";
    case ErrorKind::NotJet: return "not-jet";
    case ErrorKind::UnsupportedVersion: return "unsupported-version";
    case ErrorKind::Corrupt: return "corrupt";
    case ErrorKind::WrongPassword: return "wrong-password";
    case ErrorKind::NoSuchTable: return "no-such-table";
    case ErrorKind::NoSuchColumn: return "no-such-column";
    case ErrorKind::QuerySyntax: return "query-syntax";
    case ErrorKind::QueryParameter: return "query-parameter";
    case ErrorKind::Conversion: return "conversion";
    case ErrorKind::Unsupported: return "unsupported";
    case ErrorKind::NoPrimaryRow: return "no-primary-row";
    case ErrorKind::RelatedRowsExist: return "related-rows-exist";
    }
    // Reached only for a value that matches no enumerator, such as one cast from an integer. The
    // switch has no default, so compilers can warn when a kind is left unlisted.
    return "unknown";
}

} // namespace jet
