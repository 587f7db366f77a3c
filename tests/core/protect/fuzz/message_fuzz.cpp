// libFuzzer target over the recognition of OpenPGP messages in files (message.cpp) and the
// lenient armour reading it rests on (armor.cpp). Checked on every input:
//   - only the first kMessageHead bytes count: the head gives the answer of the whole;
//   - our armour around input that is not armour itself is a message, Encrypted exactly when
//     the input read as binary packets is, and blanks around its lines change nothing;
//   - the start of that armour decodes to the start of the input, and the armour with blanks
//     around its lines, trimmed again, reads back to the input with the strict decoder.
#include "core/protect/armor.h"
#include "core/protect/message.h"

#include <QByteArrayList>

#include <cstdint>
#include <cstdlib>

using namespace wlq;

namespace {

void pruefe(bool ok)
{
    if (!ok)
        std::abort();
}

// Every line indented by a tab and followed by blanks, ended by CR LF.
QByteArray mitLeerzeichen(const QByteArray& text)
{
    QByteArray out;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        out += '\t' + line + "  \r\n";
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const pgp::MessageKind kind = pgp::classifyMessage(input);
    pruefe(pgp::classifyMessage(input.left(pgp::kMessageHead)) == kind);

    // Input the armour's look holds whole (at most 4 KB as radix-64 within its 16 KB).
    if (input.isEmpty() || input.size() > 4096 || pgp::startsAsArmor(input))
        return 0;
    const QByteArray armour = pgp::armorMessage(input);
    const pgp::MessageKind expected =
        kind == pgp::MessageKind::Encrypted ? pgp::MessageKind::Encrypted : pgp::MessageKind::NotEncrypted;
    pruefe(pgp::classifyMessage(armour) == expected);
    const QByteArray blanks = mitLeerzeichen(armour);
    pruefe(pgp::classifyMessage(blanks) == expected);

    for (const qsizetype n : {qsizetype(1), qsizetype(7), input.size()})
        pruefe(pgp::decodeArmorStart(armour, n) == input.left(n));
    QByteArray back;
    pruefe(pgp::dearmorMessage(pgp::trimArmorLines(blanks), back) && back == input);
    return 0;
}
