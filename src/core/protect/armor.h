// core/protect: the ASCII armour of OpenPGP messages (radix-64 with a CRC-24 checksum), read
// and written by us without the OpenPGP library.
#pragma once
#include <QByteArray>
#include <QByteArrayView>

class QIODevice;

namespace wlq::pgp {

// The first two lines of our armour (a protected grade file is recognised by them).
inline constexpr char kArmorBegin[] = "-----BEGIN PGP MESSAGE-----";
inline constexpr char kVersionLine[] = "Version: WLQ-Admin";

// Streams our armour into a device: the begin line, "Version: WLQ-Admin", an empty line,
// radix-64 lines of 64 characters, "=" + CRC-24, the end line; lines end in CR LF.
class ArmorWriter {
public:
    explicit ArmorWriter(QIODevice* out);
    bool add(const char* data, size_t len);
    bool finish(); // the last line, the checksum and the end line
    bool ok() const { return ok_; }

private:
    void write(const QByteArray& b);
    QIODevice* out_;
    QByteArray pending_;
    quint32 crc_ = 0xB704CEu;
    bool ok_ = true;
};

// Our armour around a binary OpenPGP message.
QByteArray armorMessage(const QByteArray& binary);

// CRC-24 of the armour checksum, continued from `crc` (the initial value by default).
quint32 crc24(QByteArrayView data, quint32 crc = 0xB704CEu);

// Decodes an armoured message into its binary packets. Strict on purpose: it takes exactly
// the form our writer and gpg produce and leaves everything else to the OpenPGP library
// (which then reads, or rejects, the bytes as they are):
//   - "-----BEGIN PGP MESSAGE-----" as the first line;
//   - header lines "Version: ", "Comment: ", "Hash: ", "Charset: " or "MessageID: " with a
//     value, then one empty line;
//   - radix-64 lines of at most 76 characters, "=" padding only at the very end;
//   - the checksum line "=" + four characters, matching the data;
//   - "-----END PGP MESSAGE-----", then nothing but empty lines.
// Lines end in LF or CR LF (the library takes no spaces at a line's end). True with the
// packets in `binary`; false (with `binary` empty) for anything else.
bool dearmorMessage(QByteArrayView text, QByteArray& binary);

// Whether the text starts as an armoured message: its first line that is not blank, without
// blanks (spaces, tabs) around it and after an optional UTF-8 byte-order mark, is
// "-----BEGIN PGP MESSAGE-----". Only the first kArmorLookahead bytes are looked at.
bool startsAsArmor(QByteArrayView text);
inline constexpr qsizetype kArmorLookahead = 16 * 1024;

// The first bytes (at most `maxBytes`) of the packets of a text that starts as armour, decoded
// leniently for recognising what the message holds: header lines of any key ("Key: value",
// the key printable) up to an empty line, or none; blanks around lines ignored; the radix-64 data up to the first
// character outside the alphabet, the padding, the checksum or the end line. No check of the
// checksum. Empty when the text does not start as armour or holds no data.
QByteArray decodeArmorStart(QByteArrayView text, qsizetype maxBytes);

// The text with the blanks (spaces, tabs) and the CR around every line removed, lines ended
// by LF: armour as another program may write it (indented, or with blanks after a line) in
// the form the decoder and the OpenPGP library read.
QByteArray trimArmorLines(QByteArrayView text);

} // namespace wlq::pgp
