#pragma once
// An import row that names an existing record of the open grade file (class, name,
// subject, course and its kind as the file holds them), ticked for the transfer, with no
// values yet.
#include "core/data/ldimport.h"
#include "core/state/records.h"

namespace wlqtest {

inline wlq::LDImportDatensatz ImportZeileFuer(const wlq::tLeistung& l, int id)
{
    wlq::LDImportDatensatz d;
    d.Klasse = l.Klasse;
    d.Name = l.NachVorName;
    d.Fach = l.FachBez;
    d.Kurs = l.KurzBez;
    d.Art = l.Kursartkrz;
    d.ID = id;
    d.Markiert = true;
    return d;
}

} // namespace wlqtest
