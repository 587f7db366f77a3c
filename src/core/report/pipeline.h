#pragma once
// Data pipelines: named record sources a layout binds to by "Pipeline.Field". A pipeline
// answers each field request from memory through its value function, knows its record
// count and current record, and may follow a master pipeline: whenever a pipeline moves to
// a record, each of its detail pipelines moves to its first record (or to none when it has
// no records), so their record-change functions can prepare the detail rows.
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace wlq::report {

enum class FieldType { String, Integer, Double, Boolean, Memo, Date };

struct FieldDef {
    QString name;
    QString alias; // a second name the field answers to ("" none)
    FieldType type = FieldType::String;
    int length = 0;
};

class DataPipeline {
public:
    // Value of a field (by its name as defined, not the alias) for a record (from 1).
    using ValueFn = std::function<QVariant(int record, const QString& field)>;
    // Called after the pipeline moved to a record (from 1).
    using RecordFn = std::function<void(int record)>;

    DataPipeline(QString name, QList<FieldDef> fields) : name_(std::move(name)), fields_(std::move(fields)) {}

    const QString& name() const { return name_; }
    void setName(const QString& n) { name_ = n; }
    bool visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    DataPipeline* master() const { return master_; }
    void setMaster(DataPipeline* m) { master_ = m; }
    const QList<FieldDef>& fields() const { return fields_; }

    int recordCount() const { return count_; }
    void setRecordCount(int n) { count_ = n < 0 ? 0 : n; }
    int record() const { return record_; } // 0 before the first record and without records
    void setValueFunction(ValueFn f) { value_ = std::move(f); }
    void setRecordFunction(RecordFn f) { onRecord_ = std::move(f); }

    // The field of that name or alias (any case); nullptr when the pipeline has none.
    const FieldDef* field(const QString& nameOrAlias) const;
    // The current record's value; an invalid QVariant for an unknown field or no record.
    QVariant value(const QString& nameOrAlias) const;

private:
    friend class PipelineSet;
    QString name_;
    QList<FieldDef> fields_;
    bool visible_ = true;
    DataPipeline* master_ = nullptr;
    int count_ = 0;
    int record_ = 0;
    ValueFn value_;
    RecordFn onRecord_;
};

// The pipelines a report runs on. Owns them; looks names up without regard to case among
// the visible ones (an invisible pipeline does not exist for a layout).
class PipelineSet {
public:
    DataPipeline* add(QString name, QList<FieldDef> fields);
    DataPipeline* find(const QString& name) const;
    QList<DataPipeline*> all() const;

    // Moves to a record and then every detail pipeline to its first record (cascading).
    // A record outside 1..count leaves the pipeline without a current record.
    void moveTo(DataPipeline* p, int record);
    // Clears every current record (before a new run).
    void reset();

    // The value of "Pipeline.Field" for the current records; invalid when unknown.
    QVariant value(const QString& ref) const;

private:
    std::vector<std::unique_ptr<DataPipeline>> list_;
    int depth_ = 0; // guards against master cycles
};

} // namespace wlq::report
