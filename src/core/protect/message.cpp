/*
 * Recognises an OpenPGP message from at most kMessageHead bytes, without the OpenPGP library.
 * classifyMessage has armoured input decoded by the armour code and walks the decoded packets, or
 * it walks the raw bytes itself. walkPackets reads one header at a time with readHeader and checks
 * each packet's version and length against the State reached so far. It stops at the first data
 * packet, at a packet that cannot begin a message, or where the bytes run out; in the last case
 * atEnd turns the state reached into the answer.
 */
#include "core/protect/message.h"

#include "core/protect/armor.h"

#include <QByteArray>

#include <algorithm>
#include <initializer_list>

namespace wlq::pgp {

namespace {

// Packet tags (RFC 4880 section 4.3).
enum Tag : int {
    kPkesk = 1,
    kSignature = 2,
    kSkesk = 3,
    kOnePass = 4,
    kCompressed = 8,
    kSymEncrypted = 9,
    kMarker = 10,
    kLiteral = 11,
    kSeipd = 18,
    kAead = 20,
};

struct Packet {
    int tag = 0;
    qsizetype body = 0;   // offset of the first body byte
    qint64 length = 0;    // body length (of the first part for a partial length)
    bool definite = true; // false: partial or indeterminate length (data packets only)
};

// Bad means the first octet lacks bit 7, so no packet header starts there. Short means the header
// runs past n, which the walk treats as the end of the bytes, not as an error.
enum class Read { Ok, Bad, Short };

// The packet header at `pos`: old format (tag in bits 5-2, length type in bits 1-0) or new
// format (tag in bits 5-0, one-, two- or five-octet or partial length).
Read readHeader(const quint8* p, qsizetype n, qsizetype pos, Packet& pk)
{
    const quint8 b = p[pos];
    if (!(b & 0x80))
        return Read::Bad;
    // Whether k bytes from pos still lie within the n bytes given.
    const auto need = [&](qsizetype k) { return pos + k <= n; };
    if (b & 0x40) {
        pk.tag = b & 0x3F;
        if (!need(2))
            return Read::Short;
        const quint8 l1 = p[pos + 1];
        // In the new format, a first length octet of 0 to 191 is the body length itself.
        if (l1 < 192) {
            pk.length = l1;
            pk.body = pos + 2;
        } else if (l1 < 224) {
            if (!need(3))
                return Read::Short;
            // Two-octet length: first octet 200 and second octet 10 give ((200-192)<<8)+10+192 =
            // 2250.
            pk.length = ((qint64(l1) - 192) << 8) + p[pos + 2] + 192;
            pk.body = pos + 3;
        } else if (l1 == 255) {
            // An octet of 255 is followed by a four-octet big-endian length.
            if (!need(6))
                return Read::Short;
            pk.length = (qint64(p[pos + 2]) << 24) | (qint64(p[pos + 3]) << 16) | (qint64(p[pos + 4]) << 8) | p[pos + 5];
            pk.body = pos + 6;
        } else {
            // Octets 224 to 254 give a partial length, a power of two: 229 & 0x1F = 5, so the
            // first part is 32 bytes.
            pk.length = qint64(1) << (l1 & 0x1F);
            pk.definite = false;
            pk.body = pos + 2;
        }
        return Read::Ok;
    }
    // Old format: for a first octet of 0x85, the tag is (0x85>>2)&0x0F = 1 and the length type is
    // 1 (two octets).
    pk.tag = (b >> 2) & 0x0F;
    const int lengthType = b & 0x03;
    // Length 0 is never used as a size: walkPackets accepts an indefinite length only on a data
    // packet, and a data packet ends the walk before any length is added.
    if (lengthType == 3) { // indeterminate: to the end of the file
        pk.definite = false;
        pk.length = 0;
        pk.body = pos + 1;
        return Read::Ok;
    }
    // Length types 0, 1 and 2 read a big-endian length of 1, 2 or 4 octets.
    const int octets = 1 << lengthType; // 1, 2 or 4
    if (!need(1 + octets))
        return Read::Short;
    pk.length = 0;
    for (int i = 0; i < octets; ++i)
        pk.length = (pk.length << 8) | p[pos + 1 + i];
    pk.body = pos + 1 + octets;
    return Read::Ok;
}

bool isDataPacket(int tag)
{
    return tag == kCompressed || tag == kSymEncrypted || tag == kLiteral || tag == kSeipd || tag == kAead;
}

// Where the walk stands: before anything but markers, after session keys, after signatures.
enum class State { Start, AfterKeys, AfterSignatures };

// Markers alone give None. Session keys whose data lie beyond the bytes give Encrypted. Signatures
// whose data lie beyond the bytes give NotEncrypted.
MessageKind atEnd(State s)
{
    switch (s) {
    case State::AfterKeys:
        return MessageKind::Encrypted;
    case State::AfterSignatures:
        return MessageKind::NotEncrypted;
    case State::Start:
        break;
    }
    return MessageKind::None;
}

bool oneOf(quint8 v, std::initializer_list<int> allowed)
{
    for (int a : allowed)
        if (v == a)
            return true;
    return false;
}

MessageKind walkPackets(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const quint8*>(bytes.data());
    // Every check below sees at most kMessageHead bytes, even when the caller passes more.
    const qsizetype n = std::min(bytes.size(), kMessageHead);
    State s = State::Start;
    qsizetype pos = 0;
    while (pos < n) {
        Packet pk;
        const Read r = readHeader(p, n, pos, pk);
        if (r == Read::Bad)
            return MessageKind::None;
        // A body that starts at or past n has no byte to check, so the walk answers by what it has
        // seen so far.
        if (r == Read::Short || pk.body >= n)
            return atEnd(s);
        // Partial and indeterminate lengths are accepted only on data packets.
        if (!pk.definite && !isDataPacket(pk.tag))
            return MessageKind::None;
        const quint8 first = p[pk.body];
        // Gives -1 for a body byte beyond the head. The algorithm and cipher checks skip such a
        // byte, but the marker check then fails.
        const auto byteAt = [&](qsizetype i) { return pk.body + i < n ? int(p[pk.body + i]) : -1; };
        // Session keys may not follow signatures, and signatures or plain data may not follow
        // session keys. Start allows both.
        const bool keysMayCome = s != State::AfterSignatures;
        const bool dataMayCome = s != State::AfterKeys;
        switch (pk.tag) {
        case kMarker:
            // A marker counts only before any other packet, and only with exactly the three bytes
            // "PGP".
            if (s != State::Start || pk.length != 3 || byteAt(0) != 'P' || byteAt(1) != 'G' || byteAt(2) != 'P')
                return MessageKind::None;
            break;
        case kPkesk: {
            // Version 3: key id (8 octets), algorithm, at least one MPI; version 6: shorter head.
            if (!keysMayCome || !oneOf(first, {3, 6}) || pk.length < (first == 3 ? 12 : 4))
                return MessageKind::None;
            // For version 3, the octet after the version and the 8-octet key id is the algorithm.
            // For version 6 this octet is not checked.
            const int algorithm = byteAt(9);
            if (first == 3 && algorithm >= 0 && !oneOf(quint8(algorithm), {1, 2, 3, 16, 18, 20, 25, 26}))
                return MessageKind::None;
            s = State::AfterKeys;
            break;
        }
        case kSkesk: {
            if (!keysMayCome || !oneOf(first, {4, 5, 6}) || pk.length < 4)
                return MessageKind::None;
            const int cipher = byteAt(1);
            if (first == 4 && cipher >= 0 && !oneOf(quint8(cipher), {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13}))
                return MessageKind::None;
            s = State::AfterKeys;
            break;
        }
        case kSymEncrypted:
            // Encrypted data after session keys, or at the very start, ends the walk as Encrypted.
            return keysMayCome ? MessageKind::Encrypted : MessageKind::None;
        case kSeipd:
            return keysMayCome && oneOf(first, {1, 2}) ? MessageKind::Encrypted : MessageKind::None;
        case kAead:
            return keysMayCome && first == 1 ? MessageKind::Encrypted : MessageKind::None;
        case kOnePass:
            // A version 3 one-pass signature must be exactly 13 octets long; a version 6 one must
            // be at least 7.
            if (!dataMayCome || !(first == 3 ? pk.length == 13 : first == 6 && pk.length >= 7))
                return MessageKind::None;
            s = State::AfterSignatures;
            break;
        case kSignature:
            if (!dataMayCome || !oneOf(first, {3, 4, 5, 6}) || pk.length < 10)
                return MessageKind::None;
            s = State::AfterSignatures;
            break;
        case kCompressed:
            // The first body octet, the compression algorithm, must be 0 to 3.
            return dataMayCome && first <= 3 ? MessageKind::NotEncrypted : MessageKind::None;
        case kLiteral:
            // The first body octet of literal data is its format octet, which must be one of these
            // six letters or digits.
            return dataMayCome && oneOf(first, {'b', 't', 'u', 'm', 'l', '1'}) ? MessageKind::NotEncrypted
                                                                                : MessageKind::None;
        default: // a key, a user id, anything that does not begin a message
            return MessageKind::None;
        }
        // A packet that reaches the end of the head or beyond it ends the walk by the state
        // reached; only a next header inside the head is read.
        const qint64 next = qint64(pk.body) + pk.length;
        if (next >= n)
            return atEnd(s);
        pos = qsizetype(next);
    }
    return atEnd(s);
}

} // namespace

MessageKind classifyMessage(QByteArrayView head)
{
    // Bytes beyond kMessageHead are dropped before the armour test, so the armour decoder sees the
    // same bytes as the binary walk.
    head = head.first(std::min(head.size(), kMessageHead));
    if (startsAsArmor(head)) {
        // The armour line declares a message; what its data begin with tells its kind.
        const QByteArray packets = decodeArmorStart(head, kMessageHead);
        // An armoured file is always a message: any result of the walk other than Encrypted, None
        // included, gives NotEncrypted.
        return walkPackets(packets) == MessageKind::Encrypted ? MessageKind::Encrypted : MessageKind::NotEncrypted;
    }
    return walkPackets(head);
}

} // namespace wlq::pgp
