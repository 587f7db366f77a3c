/*
 * Looks up pipeline fields and reads their values, and lets the owning set find visible pipelines
 * by name and move records down master–detail chains. Each value comes from a pipeline's value
 * function for its current record.
 */
#include "core/report/pipeline.h"

#include "core/report/layout.h"

namespace wlq::report {

const FieldDef* DataPipeline::field(const QString& nameOrAlias) const
{
    // A linear search where the first match wins: the name or a non-empty alias is compared
    // without regard to case.
    for (const FieldDef& f : fields_)
        if (f.name.compare(nameOrAlias, Qt::CaseInsensitive) == 0
            || (!f.alias.isEmpty() && f.alias.compare(nameOrAlias, Qt::CaseInsensitive) == 0))
            return &f;
    return nullptr;
}

QVariant DataPipeline::value(const QString& nameOrAlias) const
{
    const FieldDef* f = field(nameOrAlias);
    // The value function is asked only for a current record within 1..count, and it always gets
    // the field's defined name, never the alias.
    if (!f || !value_ || record_ < 1 || record_ > count_)
        return {};
    return value_(record_, f->name);
}

DataPipeline* PipelineSet::add(QString name, QList<FieldDef> fields)
{
    // The returned pointer stays valid while the set lives, because unique_ptr keeps each pipeline
    // in place when the vector grows.
    list_.push_back(std::make_unique<DataPipeline>(std::move(name), std::move(fields)));
    return list_.back().get();
}

DataPipeline* PipelineSet::find(const QString& name) const
{
    for (const auto& p : list_)
        if (p->visible() && p->name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

// Unlike find, this also lists invisible pipelines, in the order they were added.
QList<DataPipeline*> PipelineSet::all() const
{
    QList<DataPipeline*> out;
    for (const auto& p : list_)
        out << p.get();
    return out;
}

void PipelineSet::moveTo(DataPipeline* p, int record)
{
    // depth_ counts nested calls; once it exceeds the number of pipelines a master cycle is
    // assumed and the cascade stops.
    if (!p || depth_ > int(list_.size()))
        return;
    ++depth_;
    // An out-of-range record becomes 0, and the record function is then not called.
    p->record_ = record >= 1 && record <= p->count_ ? record : 0;
    if (p->record_ > 0 && p->onRecord_)
        p->onRecord_(p->record_);
    for (const auto& d : list_)
        if (d->master_ == p && d.get() != p)
            moveTo(d.get(), p->record_ > 0 ? 1 : 0);
    --depth_;
}

void PipelineSet::reset()
{
    for (const auto& p : list_)
        p->record_ = 0;
}

QVariant PipelineSet::value(const QString& ref) const
{
    QString pipe, field;
    // A reference that does not split gives an invalid value; the pipeline is searched among the
    // visible ones only.
    if (!splitFieldRef(ref, &pipe, &field))
        return {};
    const DataPipeline* p = find(pipe);
    return p ? p->value(field) : QVariant();
}

} // namespace wlq::report
