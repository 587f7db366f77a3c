#pragma once
// Record access for the write-back of single fields: read some fields of the row whose id
// column holds an id, and change fields of that row in one atomic step of the database.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <unordered_map>

#include <memory>

namespace jet {
class Database;
class WriteBatch;
}

namespace wlq {

class LDDatensatzZugriff {
public:
    virtual ~LDDatensatzZugriff() = default;
    virtual bool verbunden() const = 0;
    // The texts of the fields (NULL as '') of the first row whose id column equals `id`;
    // false when no row has it. Database errors throw std::exception.
    virtual bool lese(const QString& tabelle, const QString& idSpalte, qint64 id, const QStringList& felder,
                      QStringList& werte) = 0;
    // Sets the fields of that row in one atomic step; an invalid QVariant stores NULL.
    // Throws std::exception on a database error; nothing is changed then.
    virtual void schreibe(const QString& tabelle, const QString& idSpalte, qint64 id,
                          const QList<QPair<QString, QVariant>>& werte) = 0;
    // Whether the table has the column (any case); optional columns are written only where
    // the file has them.
    virtual bool hatSpalte(const QString& tabelle, const QString& spalte) { return (void)tabelle, (void)spalte, true; }

    // A batch: the writes until stapelAbschliessen() reach the file as one atomic, synced
    // write, or (stapelVerwerfen(), a failed commit) not at all; reads see them meanwhile.
    // A write that throws inside a batch leaves it broken: it can only be abandoned.
    // beginneStapel() is false where batches are not supported (the writes then commit one
    // by one) or one is open already.
    virtual bool beginneStapel() { return false; }
    // Throws std::exception when the commit failed: nothing of the batch is in the file.
    virtual void stapelAbschliessen() {}
    virtual void stapelVerwerfen() {}
    // Pages the open batch has changed so far (its size in memory is this times 4 KiB).
    virtual std::size_t stapelSeiten() const { return 0; }
    // The characters a text column of the table holds (its size in the table definition);
    // 0 for a memo, another type, an unknown column or no file: no limit known.
    virtual int textLaenge(const QString& tabelle, const QString& spalte) { return (void)tabelle, (void)spalte, 0; }
};

// Record access on a grade file opened with the Jet engine, used by the data module only
// (TdmWLQ::LeseFelder, SchreibeFelder), which keeps its readers current after a write.
// Field names any case.
class JetDatensatzZugriff : public LDDatensatzZugriff {
public:
    explicit JetDatensatzZugriff(jet::Database* db);
    ~JetDatensatzZugriff() override;
    // Abandons an open batch of the previous database.
    void setDatabase(jet::Database* db);
    bool verbunden() const override { return db_ != nullptr; }
    bool lese(const QString& tabelle, const QString& idSpalte, qint64 id, const QStringList& felder,
              QStringList& werte) override;
    void schreibe(const QString& tabelle, const QString& idSpalte, qint64 id,
                  const QList<QPair<QString, QVariant>>& werte) override;
    bool hatSpalte(const QString& tabelle, const QString& spalte) override;
    bool beginneStapel() override;
    void stapelAbschliessen() override;
    void stapelVerwerfen() override;
    std::size_t stapelSeiten() const override;
    int textLaenge(const QString& tabelle, const QString& spalte) override;

private:
    struct Zeile; // the found row (datensatzzugriff.cpp)
    bool finde(const QString& tabelle, const QString& idSpalte, qint64 id, Zeile& z);
    bool amOrt(Zeile& z, int idIndex, qint64 id, quint32 slot);

    jet::Database* db_;
    std::unique_ptr<jet::WriteBatch> stapel_;
    // Packed row address of each id, per "table\nid column" in lower case.
    std::map<QString, std::unordered_map<qint64, quint32>> orte_;
};

// The same for a row found by a text key (compared without regard to case, e.g. Abschnitt_ID),
// by a scan of the table.
// The maximum a text editor offers for a column: `gewuenscht` (0 or less: none), never above
// `spaltenLaenge` (the column's characters; 0 or less: no limit).
int EditorMaximumFuer(int gewuenscht, int spaltenLaenge);

bool LeseDatensatz(jet::Database& db, const QString& tabelle, const QString& idSpalte, const QString& id,
                   const QStringList& felder, QStringList& werte);
void SchreibeDatensatz(jet::Database& db, const QString& tabelle, const QString& idSpalte, const QString& id,
                       const QList<QPair<QString, QVariant>>& werte);

} // namespace wlq
