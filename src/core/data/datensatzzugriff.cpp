#include "core/data/datensatzzugriff.h"

#include "jet/database.h"
#include "jet/writer.h"
#include "shared/windate.h"

#include <QDateTime>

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

// Moves the cursor to the row whose key column holds `id`; false when there is none.
bool sucheDatensatz(jet::TableCursor& cur, const std::string& idName, qint64 id)
{
    while (cur.next()) {
        const jet::Value& key = cur.value(idName);
        if (!key.isNull() && key.toInteger() == id)
            return true;
    }
    return false;
}

} // namespace

bool JetDatensatzZugriff::lese(const QString& tabelle, const QString& idSpalte, qint64 id, const QStringList& felder,
                               QStringList& werte)
{
    werte.clear();
    if (!db_)
        return false;
    jet::TableCursor cur = db_->openTable(utf8(tabelle));
    if (!sucheDatensatz(cur, utf8(idSpalte), id))
        return false;
    for (const QString& f : felder) {
        const jet::Value& v = cur.value(utf8(f));
        werte << (v.isNull() ? QString() : QString::fromStdString(v.toText()));
    }
    return true;
}

void JetDatensatzZugriff::schreibe(const QString& tabelle, const QString& idSpalte, qint64 id,
                                   const QList<QPair<QString, QVariant>>& werte)
{
    if (!db_)
        throw std::runtime_error("Die Notendatei ist nicht geöffnet.");
    jet::TableCursor cur = db_->openTable(utf8(tabelle));
    if (!sucheDatensatz(cur, utf8(idSpalte), id))
        throw std::runtime_error("Datensatz nicht gefunden");
    jet::ColumnValues changes;
    for (const auto& [name, value] : werte)
        changes.emplace_back(utf8(name), toJet(value));
    jet::Writer(*db_).update(utf8(tabelle), cur.address(), changes);
}

bool JetDatensatzZugriff::hatSpalte(const QString& tabelle, const QString& spalte)
{
    if (!db_)
        return false;
    const auto def = db_->tableDef(utf8(tabelle));
    return def && def->findColumn(utf8(spalte)) != nullptr;
}

} // namespace wlq
