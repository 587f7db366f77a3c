// core/config: the program's files of settings - INI layer, ciphers, keys, settings, connection
// and section files, window records, column and sort states, the icon database.
#pragma once
// The settings file IniPath + "WLQ.ini": an encrypted INI file (inifile.h) with the
// teacher's id and passwords (each value additionally through the string cipher), the
// current school year and section, display and edit switches, colours, font, import
// parameters, phrase settings and one section per window (windowrecord.h). Reading also
// sets the two database passwords of grade files (kaltordb.h) from the section
// "Datenbank", which the program never writes.
//
// A settings file that cannot be decrypted is reported once, kept aside as
// "WLQ.ini.defekt", and the program goes on with the defaults; the next write makes a
// fresh file.
#include "core/state/wlqdat.h"

namespace wlq {

// IniPath + "WLQ.ini".
QString SettingsFileName(const TWLQDat& dat);

// Reads the settings file into dat. IstNeu := the file did not exist (decided before it
// is opened). Every field gets the stored value or the reader's default. Errors are
// reported with the message dialog.
void ReadEinstellungen(TWLQDat& dat, bool& IstNeu);

// Writes every setting; keys and sections that are not ours stay. False (after the
// message) when the file could not be written.
bool WriteEinstellungen(const TWLQDat& dat);

// The window sections of the settings file with their field and default geometry.
struct FormularSection {
    const char16_t* section;
    tFormular TWLQDat::*field;
    int H, W, T, L;
};
extern const FormularSection kFormularSections[19];

} // namespace wlq
