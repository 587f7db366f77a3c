// core/protect: recognising an OpenPGP message by its structure, armoured or binary, from the
// first bytes of a file; read by us without the OpenPGP library.
#pragma once
#include <QByteArrayView>

namespace wlq::pgp {

// What the start of a file holds.
enum class MessageKind {
    None,         // no OpenPGP message: a database, a text, a key ring, anything else
    Encrypted,    // a message whose content is encrypted: session keys, then encrypted data
    NotEncrypted, // a message readable without a key (compressed, literal or signed data), or
                  // an armoured one whose packets do not show what it holds
};

// The most bytes of a file that classifyMessage looks at; give it at least these (or the
// whole file) for the same answer as on the whole file.
inline constexpr qsizetype kMessageHead = 16 * 1024;

// Classifies the first bytes of a file (at most kMessageHead of them are read).
//
// Armour: the first line that is not blank, without blanks (spaces, tabs) around it and after
// an optional UTF-8 byte-order mark, is "-----BEGIN PGP MESSAGE-----". Header lines of any key
// ("Key: value") may follow up to an empty line, or the radix-64 data begin at once; lines end
// in LF or CR LF, blanks around a line do not count. Such a file always is a message; its
// decoded data, walked as below, tell Encrypted from NotEncrypted.
//
// Binary: a sequence of packets (old or new packet headers) that can begin a message (RFC 4880
// section 11.3, and the later packet versions): marker packets ("PGP"), then either
//   - public-key or symmetric-key encrypted session keys, then encrypted data (symmetrically
//     encrypted, integrity protected or AEAD): Encrypted; or encrypted data alone: Encrypted;
//   - one-pass signatures or signatures, then compressed or literal data, or compressed or
//     literal data at once: NotEncrypted.
// Every packet on the way must carry a version, algorithm or format the format defines and,
// unless it is a data packet, a length of its own (no partial lengths). The walk stops at the
// first data packet; bytes that end on the way count by what they showed (session keys:
// Encrypted, signatures: NotEncrypted). A file starting with a byte below 0x80 (a Jet database
// starts "00 01 00 00 Standard Jet DB") is never binary OpenPGP.
MessageKind classifyMessage(QByteArrayView head);

} // namespace wlq::pgp
