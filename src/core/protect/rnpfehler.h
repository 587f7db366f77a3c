#pragma once
// The German texts of the OpenPGP library's result codes.
#include <QString>

namespace wlq::pgp {

// The German text of a result code of the OpenPGP library (every code it defines).
QString RnpFehlerText(quint32 code);

} // namespace wlq::pgp
