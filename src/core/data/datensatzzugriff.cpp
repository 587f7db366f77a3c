#include "core/data/datensatzzugriff.h"

#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/rowreader.h"
#include "jet/writer.h"
#include "shared/textutils.h"
#include "shared/windate.h"

#include <QDateTime>

#include <algorithm>
#include <stdexcept>

namespace wlq {

// ---- Jet record access -----------------------------------------------------------------

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

jet::Value toJet(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool: return jet::Value::boolean(v.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong: return jet::Value::integer(v.toLongLong());
    case QMetaType::Double: return jet::Value::real(v.toDouble());
    case QMetaType::QDateTime: return jet::Value::dateTime(toWinDate(v.toDateTime()));
    default: return jet::Value::text(utf8(v.toString()));
    }
}


jet::ColumnValues aenderungen(const QList<QPair<QString, QVariant>>& werte)
{
    jet::ColumnValues changes;
    for (const auto& [name, value] : werte)
        changes.emplace_back(utf8(name), toJet(value));
    return changes;
}

// Moves the cursor to the row whose key column holds the text `id` (any case); false when
// there is none.
bool sucheText(jet::TableCursor& cur, const std::string& idName, const QString& id)
{
    while (cur.next()) {
        const jet::Value& key = cur.value(idName);
        if (!key.isNull() && SameTextAnyCase(QString::fromStdString(key.toText()), id))
            return true;
    }
    return false;
}
} // namespace

struct JetDatensatzZugriff::Zeile {
    std::shared_ptr<const jet::TableDef> def;
    jet::RowAddress slot;
    jet::PagePtr holder; // keeps the row's page while its slices are read
    std::vector<jet::ColumnSlice> slices;
};

JetDatensatzZugriff::JetDatensatzZugriff(jet::Database* db) : db_(db) {}

JetDatensatzZugriff::~JetDatensatzZugriff() = default;

void JetDatensatzZugriff::setDatabase(jet::Database* db)
{
    stapel_.reset();
    db_ = db;
    orte_.clear();
}

bool JetDatensatzZugriff::beginneStapel()
{
    if (!db_ || stapel_)
        return false;
    stapel_ = std::make_unique<jet::WriteBatch>(*db_);
    return true;
}

void JetDatensatzZugriff::stapelAbschliessen()
{
    if (!stapel_)
        return;
    // Whatever the commit's outcome, the batch is over (a failed one left the file as before).
    std::unique_ptr<jet::WriteBatch> s = std::move(stapel_);
    s->commit();
}

void JetDatensatzZugriff::stapelVerwerfen() { stapel_.reset(); }

std::size_t JetDatensatzZugriff::stapelSeiten() const { return stapel_ ? stapel_->changedPages() : 0; }

bool JetDatensatzZugriff::amOrt(Zeile& z, int idIndex, qint64 id, quint32 gepackt)
{
    const jet::RowAddress slot = jet::RowAddress::fromPacked(gepackt);
    // Only a live slot on a data page of this table, holding this id, counts; a row that
    // grew out of its page left a pointer in its slot and is read where it went.
    try {
        jet::PageFile& file = db_->file();
        const auto eigen = [&] { return jet::rd32(jet::Bytes(*z.holder), 4) == z.def->page; };
        std::uint16_t flags = 0;
        jet::Bytes row = jet::rowAt(file, slot, z.holder, &flags);
        if (!eigen())
            return false;
        if (flags == jet::kRowOverflow) {
            const jet::RowAddress ziel = jet::RowAddress::fromPacked(jet::rd32(row, 0, "row pointer"));
            row = jet::rowAt(file, ziel, z.holder, &flags);
            if (flags != jet::kRowDeleted || !eigen())
                return false;
        } else if (flags != 0) {
            return false;
        }
        jet::sliceRow(*z.def, row, z.slices);
        const jet::Value key = jet::decodeColumn(file, z.def->columns[std::size_t(idIndex)], z.slices[std::size_t(idIndex)]);
        if (key.isNull() || key.toInteger() != id)
            return false;
    } catch (const jet::JetError&) {
        return false; // not where it was: the scan decides (and reports real damage)
    }
    z.slot = slot;
    return true;
}

bool JetDatensatzZugriff::finde(const QString& tabelle, const QString& idSpalte, qint64 id, Zeile& z)
{
    z.def = db_->tableDef(utf8(tabelle));
    const int idIndex = z.def->columnIndex(utf8(idSpalte));
    if (idIndex < 0)
        throw jet::JetError(jet::ErrorKind::NoSuchColumn, "table has no column named '" + utf8(idSpalte) + "'");
    // Where each row was seen last, per table and id column: a grade write then reads and
    // changes its row without a scan of the table. Every use checks the slot again.
    auto& orte = orte_[(tabelle + QLatin1Char('\n') + idSpalte).toLower()];
    if (const auto it = orte.find(id); it != orte.end() && amOrt(z, idIndex, id, it->second))
        return true;
    orte.clear();
    jet::TableCursor cur(db_->file(), z.def);
    while (cur.next()) {
        const jet::Value& key = cur.value(std::size_t(idIndex));
        if (!key.isNull())
            orte.emplace(key.toInteger(), cur.address().packed()); // the first in storage order
    }
    const auto it = orte.find(id);
    return it != orte.end() && amOrt(z, idIndex, id, it->second);
}

bool JetDatensatzZugriff::lese(const QString& tabelle, const QString& idSpalte, qint64 id, const QStringList& felder,
                               QStringList& werte)
{
    werte.clear();
    if (!db_)
        return false;
    Zeile z;
    if (!finde(tabelle, idSpalte, id, z))
        return false;
    for (const QString& f : felder) {
        const int i = z.def->columnIndex(utf8(f));
        if (i < 0)
            throw jet::JetError(jet::ErrorKind::NoSuchColumn, "table has no column named '" + utf8(f) + "'");
        const jet::Value v = jet::decodeColumn(db_->file(), z.def->columns[std::size_t(i)], z.slices[std::size_t(i)]);
        werte << (v.isNull() ? QString() : QString::fromStdString(v.toText()));
    }
    return true;
}

void JetDatensatzZugriff::schreibe(const QString& tabelle, const QString& idSpalte, qint64 id,
                                   const QList<QPair<QString, QVariant>>& werte)
{
    if (!db_)
        throw std::runtime_error("Die Notendatei ist nicht geöffnet.");
    Zeile z;
    if (!finde(tabelle, idSpalte, id, z))
        throw std::runtime_error("Datensatz nicht gefunden");
    z.holder.reset(); // the writer replaces the page
    jet::Writer(*db_).update(utf8(tabelle), z.slot, aenderungen(werte));
}

bool JetDatensatzZugriff::hatSpalte(const QString& tabelle, const QString& spalte)
{
    if (!db_)
        return false;
    const auto def = db_->tableDef(utf8(tabelle));
    return def && def->findColumn(utf8(spalte)) != nullptr;
}

int EditorMaximumFuer(int gewuenscht, int spaltenLaenge)
{
    if (spaltenLaenge <= 0)
        return gewuenscht;
    return gewuenscht > 0 ? std::min(gewuenscht, spaltenLaenge) : spaltenLaenge;
}

int JetDatensatzZugriff::textLaenge(const QString& tabelle, const QString& spalte)
{
    if (!db_)
        return 0;
    std::shared_ptr<const jet::TableDef> def;
    try {
        def = db_->tableDef(utf8(tabelle));
    } catch (const std::exception&) {
        return 0; // no such table: no limit known
    }
    const jet::ColumnDef* c = def ? def->findColumn(utf8(spalte)) : nullptr;
    // Text columns keep their size in bytes, two per character.
    return c && c->type == std::uint8_t(jet::ColumnType::Text) ? c->length / 2 : 0;
}

bool LeseDatensatz(jet::Database& db, const QString& tabelle, const QString& idSpalte, const QString& id,
                   const QStringList& felder, QStringList& werte)
{
    werte.clear();
    jet::TableCursor cur = db.openTable(utf8(tabelle));
    if (!sucheText(cur, utf8(idSpalte), id))
        return false;
    for (const QString& f : felder) {
        const jet::Value& v = cur.value(utf8(f));
        werte << (v.isNull() ? QString() : QString::fromStdString(v.toText()));
    }
    return true;
}

void SchreibeDatensatz(jet::Database& db, const QString& tabelle, const QString& idSpalte, const QString& id,
                       const QList<QPair<QString, QVariant>>& werte)
{
    jet::TableCursor cur = db.openTable(utf8(tabelle));
    if (!sucheText(cur, utf8(idSpalte), id))
        throw std::runtime_error("Datensatz nicht gefunden");
    jet::Writer(db).update(utf8(tabelle), cur.address(), aenderungen(werte));
}

} // namespace wlq
